#include "host/asset_table.h"
#include "host/page_rules.h"
#include "support/page_cases.h"

#include <gtest/gtest.h>

namespace {

// The origins the shells serve the app on.
const std::string_view origins[] = {"valdoro://app", "http://valdoro.localhost"};

TEST(PageRules, TheAppOriginIsAnsweredFromTheAssetTableAndNothingElse) {
    for (auto origin : origins) {
        for (const auto& c : test::asset_cases(origin)) {
            auto answer = host::serve_asset(c.uri, origin);
            if (!c.asset) {
                EXPECT_EQ(answer.status, 404) << c.uri;
                EXPECT_EQ(answer.reason, "Not Found") << c.uri;
                EXPECT_EQ(answer.content_type, "text/plain") << c.uri;
                EXPECT_TRUE(answer.body.empty()) << c.uri;
                continue;
            }
            EXPECT_EQ(answer.status, 200) << c.uri;
            EXPECT_EQ(answer.reason, "OK") << c.uri;
            EXPECT_EQ(answer.content_type, c.type) << c.uri;
            auto expected = host::decompress(*host::find_asset(c.asset));
            ASSERT_TRUE(expected) << c.uri;
            EXPECT_EQ(answer.body.size(), expected->size()) << c.uri;
            EXPECT_TRUE(answer.body == *expected) << c.uri << ": other bytes";
        }
    }
}

TEST(PageRules, TheWindowStaysOnTheAppOriginAndOpensNoOther) {
    for (auto origin : origins) {
        for (const auto& c : test::navigation_cases(origin))
            EXPECT_EQ(host::navigation_to(c.uri, origin),
                      c.allowed ? host::Navigation::allow : host::Navigation::refuse)
                << c.uri;
    }
    EXPECT_EQ(host::new_window, host::Navigation::refuse);
}

} // namespace
