#include "host/app_config.h"
#include "host/app_origin.h"
#include "host/call_router.h"
#include "support/recording_window.h"
#include "support/settled.h"
#include "support/support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Json = nlohmann::json;

using test::RecordingWindow;

// Any origin a shell may serve the app on.
constexpr std::string_view app_origin = "valdoro://app";

struct OperationCase {
    const char* operation;
    // Null when the operation is refused.
    Json result;
    // What the window must have been asked to do.
    std::vector<std::string> done;
};

void PrintTo(const OperationCase& c, std::ostream* out) {
    *out << c.operation;
}

const OperationCase operations[] = {
    {"window.close", {{"ok", nullptr}}, {"close"}},
    {"window.minimize", {{"ok", nullptr}}, {"minimize"}},
    {"window.start_dragging", {{"ok", nullptr}}, {"start_dragging"}},
    {"window.inner_size", {{"ok", {{"width", 1560}, {"height", 900}}}}, {}},
    {"window.outer_position", {{"ok", {{"x", 180}, {"y", 90}}}}, {}},
    {"window.scale_factor", {{"ok", 1.5}}, {}},
    {"window.title", {{"ok", "Valdoro"}}, {}},
    {"window.set_size", {{"err", "window.set_size is not allowed for window main"}}, {}},
    {"window.set_position", {{"err", "window.set_position is not allowed for window main"}}, {}},
    {"dialog.open", {{"err", "dialog.open is not allowed for window main"}}, {}},
    {"dialog.save", {{"err", "dialog.save is not allowed for window main"}}, {}},
};

class Grant : public testing::TestWithParam<OperationCase> {
protected:
    Json call(const std::string& name, const host::Caller& caller) {
        host::CommandContext context{x.path("launcher"),
                                     [this] {
                                         ++dialogs;
                                         return std::optional<std::string>();
                                     },
                                     {}};
        return host::envelope(
            test::settled(host::route_call({name, Json::object()}, caller,
                                           host::config::page_grant(app_origin), context, window)));
    }

    test::TempFolder x;
    RecordingWindow window;
    int dialogs = 0;
};

TEST_P(Grant, TheAppsPagesGetExactlyTheGrantedOperations) {
    const auto& c = GetParam();
    const std::string origin(app_origin);
    for (const std::string& page :
         {origin + "/index.html", origin + "/", origin, origin + "/index.html?x=1#top"}) {
        window.done.clear();
        EXPECT_EQ(call(c.operation, {"main", page}), c.result) << page;
        EXPECT_EQ(window.done, c.done) << page;
    }
    EXPECT_EQ(dialogs, 0) << "the page never reaches the folder dialog";
}

TEST_P(Grant, OtherWindowsGetNothing) {
    const auto& c = GetParam();
    auto result = call(c.operation, {"splash", host::start_page(app_origin)});
    ASSERT_TRUE(result.contains("err")) << result;
    EXPECT_EQ(result["err"], std::string(c.operation) + " is not allowed for window splash");
    EXPECT_TRUE(window.done.empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, Grant, testing::ValuesIn(operations), [](const auto& info) {
    std::string name = info.param.operation;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// Pages outside the app origin have no business on the bridge: neither the window nor the
// launcher's commands answer them, and nothing runs.
TEST(GrantOrigin, PagesFromElsewhereAreRefusedEverything) {
    test::TempFolder x;
    test::SettingsBase settings_base(x.path("config"));
    x.write("gta/gta_sa.exe", "MZ");
    RecordingWindow window;
    int dialogs = 0;
    host::CommandContext context{x.path("launcher"),
                                 [&] {
                                     ++dialogs;
                                     return std::optional<std::string>(x.path("gta"));
                                 },
                                 {}};
    // The app origin on either system, and look-alikes of it.
    const std::string origin(app_origin);
    const std::string pages[] = {origin + ".other/index.html",
                                 origin + "@other/index.html",
                                 origin + "s/index.html",
                                 origin + ":8080/index.html",
                                 "valdoro://other/index.html",
                                 "http://other.localhost/index.html",
                                 "https://app/index.html",
                                 "file:///index.html",
                                 "about:blank",
                                 ""};
    const char* names[] = {"window.close", "window.title",      "find_game",
                           "pick_game",    "deploy_and_launch", "nothing"};
    for (const std::string& page : pages) {
        for (const char* name : names) {
            auto reply = test::settled(
                host::route_call({name, {{"gameDir", x.path("gta")}}}, {"main", page},
                                 host::config::page_grant(app_origin), context, window));
            EXPECT_EQ(host::envelope(reply),
                      Json({{"err", "calls are accepted only from the application's own pages"}}))
                << name << " from " << page;
        }
    }
    EXPECT_TRUE(window.done.empty());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(x.tree(), std::vector<std::string>({"gta/", "gta/gta_sa.exe"}));
}

} // namespace
