#include "host/app_origin.h"
#include "host/call_router.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

TEST(BridgeMessage, ReadsTheCallTheInjectedScriptPosts) {
    struct Case {
        const char* message;
        const char* name;
        Json args;
    };
    const Case cases[] = {
        {R"({"cmd":"find_game","args":{}})", "find_game", Json::object()},
        {R"({"cmd":"find_game"})", "find_game", Json::object()},
        {R"({"cmd":"find_game","args":null})", "find_game", Json::object()},
        {R"({"args":{"gameDir":"D:\\GTA"},"cmd":"deploy_and_launch"})",
         "deploy_and_launch",
         {{"gameDir", "D:\\GTA"}}},
        // Whatever else the page passed is the command's business.
        {R"({"cmd":"x","args":"text"})", "x", "text"},
        {R"({"cmd":"x","args":[1]})", "x", Json::array({1})},
        {R"({"cmd":"","extra":1})", "", Json::object()},
        {R"({"cmd":"Не найдено"})", "Не найдено", Json::object()},
    };
    for (const auto& c : cases) {
        auto call = host::read_bridge_message(c.message);
        ASSERT_TRUE(call) << c.message << ": " << call.error();
        EXPECT_EQ(call->name, c.name) << c.message;
        EXPECT_EQ(call->args, c.args) << c.message;
    }
}

TEST(BridgeMessage, RefusesWhatIsNoCall) {
    for (const char* message :
         {"", "find_game", "{", R"({"cmd":"find_game"} x)", "[]", R"(["find_game"])", "{}",
          R"({"cmd":null})", R"({"cmd":5})", R"({"cmd":["find_game"]})", R"({"args":{}})",
          R"({"cmd":"x","args":{"gameDir":"\ud800"}})", R"({"cmd":"x","args":1E400})",
          R"({"cmd":"deploy_and_launch","args":{"gameDir":-1e999}})"}) {
        auto call = host::read_bridge_message(message);
        EXPECT_FALSE(call) << message;
    }
}

TEST(AppOrigin, IsTheOriginItselfFollowedByAPathQueryFragmentOrNothing) {
    const std::string_view origin = "valdoro://app";
    for (const char* uri : {"valdoro://app", "valdoro://app/", "valdoro://app/index.html",
                            "valdoro://app/assets/bg.png", "valdoro://app?x", "valdoro://app#x"})
        EXPECT_TRUE(host::is_on_origin(uri, origin)) << uri;
    for (const char* uri :
         {"", "valdoro://", "valdoro://ap", "valdoro://apps/", "valdoro://app.other/",
          "valdoro://app@other/", "valdoro://app:80/", "valdoro:app/", "VALDORO://app/",
          "https://app/", "xvaldoro://app/", "file:///valdoro://app/"})
        EXPECT_FALSE(host::is_on_origin(uri, origin)) << uri;
}

} // namespace
