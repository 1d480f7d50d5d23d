#include "host/page_facts.h"
#include "host/startup_data.h"
#include "host/version.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

// The page learns which entries lead somewhere, never where to.
TEST(PageFacts, AreTheVersionTheGamesAddressAndTheProfilesEntries) {
    auto profile = service::read_profile(R"({"address": "play.valdoro.example", "status": false,
        "links": {"discord": "https://discord.example/v"},
        "news": [{"tag": "Новое", "title": "<b>Открытие</b>", "link": "https://valdoro.example/1"}]})");
    auto facts = host::page_facts(profile, "203.0.113.7:7010", true);
    EXPECT_EQ(facts,
              Json({{"version", host::config::version},
                    {"server", "203.0.113.7 : 7010"},
                    {"status", false},
                    {"update", true},
                    {"links",
                     {{"site", false},
                      {"discord", true},
                      {"telegram", false},
                      {"vk", false},
                      {"youtube", false},
                      {"forum", false}}},
                    {"news", {{{"tag", "Новое"}, {"title", "<b>Открытие</b>"}, {"link", true}}}}}));
    EXPECT_EQ(facts.dump().find("https://"), std::string::npos);
    EXPECT_EQ(host::page_facts(profile, "play.valdoro.example", false)["server"],
              "play.valdoro.example : 7777");
    // What the game gets, even when it is no address.
    EXPECT_EQ(host::page_facts(profile, " 192.0.2.7:7010 ", false)["server"], " 192.0.2.7:7010 ");
    EXPECT_EQ(host::startup_data({}, facts)["facts"], facts);
}

} // namespace
