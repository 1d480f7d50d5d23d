/*
 * Checks how text becomes launcher settings: a server address read from a string, a profile read
 * from JSON, and the address handed to the game. The address test runs a table of strings through
 * the reader, where an empty optional means refusal. The profile tests parse small JSON documents
 * and look at the result through its fields and through the link lookup by entry name. The last
 * test compares the game's address with and without an environment variable, set through a scoped
 * helper.
 */
#include "service/profile.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

using service::ServerAddress;

TEST(ServerAddress, ReadsHostAndPortOrTheGamePort) {
    struct Case {
        std::string text;
        std::optional<ServerAddress> address;
    } cases[] = {
        {"127.0.0.1:7777", ServerAddress{"127.0.0.1", 7777}},
        {"203.0.113.7", ServerAddress{"203.0.113.7", 7777}},
        {"play.valdoro.example:7778", ServerAddress{"play.valdoro.example", 7778}},
        {"localhost", ServerAddress{"localhost", 7777}},
        {"a-b.c1:65535", ServerAddress{"a-b.c1", 65535}},
        {"", std::nullopt},
        {":7777", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:07777", std::nullopt},
        {"host:+1", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.2.3", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"-host", std::nullopt},
        {"host..name", std::nullopt},
        {"a b", std::nullopt},
        {"сервер:7777", std::nullopt},
        {"[::1]:7777", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service::read_server_address(c.text), c.address) << c.text;
    EXPECT_EQ(service::shown_address({"203.0.113.7", 7777}), "203.0.113.7 : 7777");
}

TEST(Profile, TakesWhatItGivesOverTheDefaults) {
    auto defaults = service::read_profile("{}");
    EXPECT_EQ(defaults.name, "Valdoro");
    EXPECT_EQ(defaults.address, (ServerAddress{"127.0.0.1", 7777}));
    EXPECT_TRUE(defaults.status);
    // Stops the test when the count is wrong, because the next line indexes the list.
    ASSERT_EQ(defaults.news.size(), 2u);
    EXPECT_EQ(defaults.news[0].title, "CEF-клиент в пути");
    for (const auto& link : defaults.links)
        EXPECT_FALSE(link.url) << link.entry;

    auto profile = service::read_profile(R"({"name": "Сервер", "address": "play.example:7010",
        "status": false, "links": {"discord": "https://discord.example/v", "vk": null},
        "news": [{"tag": "Новое", "title": "Открытие", "link": "https://example.ru/n/1"}]})");
    EXPECT_EQ(profile.name, "Сервер");
    EXPECT_EQ(profile.address, (ServerAddress{"play.example", 7010}));
    EXPECT_FALSE(profile.status);
    EXPECT_EQ(service::profile_link(profile, "discord"), "https://discord.example/v");
    EXPECT_EQ(service::profile_link(profile, "vk"), std::nullopt);
    EXPECT_EQ(service::profile_link(profile, "site"), std::nullopt);
    ASSERT_EQ(profile.news.size(), 1u);
    EXPECT_EQ(profile.news[0].tag, "Новое");
    // News entries count from one: "news1" is news[0], so with a single item both "news0" and
    // "news2" lead nowhere.
    EXPECT_EQ(service::profile_link(profile, "news1"), "https://example.ru/n/1");
    // Only the page's own entry names lead anywhere.
    for (const char* entry : {"news2", "news0", "News1", "links", "", "https://example.ru/n/1"})
        EXPECT_EQ(service::profile_link(profile, entry), std::nullopt) << entry;
}

// The source needs a non-empty list of strings and a string key together. One bad part drops it
// all: the number 1 beside a good URL leaves no update, not a shorter list.
TEST(Profile, TakesTheUpdateSourceOnlyWhole) {
    const std::string key = "RWSTF2TPmkIHe5K2mgGRSFMJL4kZuVxmw4uS2hnIt2tIkgSaAIK+J9Ws";
    auto profile = service::read_profile(R"({"update": {"urls": ["https://cdn.example/c/",
        "http://127.0.0.1:8080/"], "publicKey": ")" +
                                         key + "\"}}");
    ASSERT_TRUE(profile.update);
    EXPECT_EQ(profile.update->urls,
              (std::vector<std::string>{"https://cdn.example/c/", "http://127.0.0.1:8080/"}));
    EXPECT_EQ(profile.update->public_key, key);

    const std::string without[] = {
        "{}",
        R"({"update": null})",
        R"({"update": {"urls": ["https://cdn.example/c/"]}})",
        R"({"update": {"publicKey": ")" + key + "\"}}",
        R"({"update": {"urls": [], "publicKey": ")" + key + "\"}}",
        R"({"update": {"urls": ["https://cdn.example/c/", 1], "publicKey": ")" + key + "\"}}",
        R"({"update": {"urls": "https://cdn.example/c/", "publicKey": ")" + key + "\"}}",
        R"({"update": {"urls": ["https://cdn.example/c/"], "publicKey": 1}})",
    };
    for (const auto& json : without)
        EXPECT_FALSE(service::read_profile(json).update) << json;
}

TEST(Profile, TheGameGetsTheServerOverrideElseTheProfilesAddress) {
    const auto& address = service::built_in_profile().address;
    {
        // The inner block ends this override before the next one is made, so the two never
        // overlap.
        test::ScopedEnvironment server("VALDORO_SERVER", std::nullopt);
        EXPECT_EQ(service::game_server_address(),
                  address.host + ":" + std::to_string(address.port));
    }
    test::ScopedEnvironment server("VALDORO_SERVER", "203.0.113.7");
    // The override is passed on as written, without ":7777" added.
    EXPECT_EQ(service::game_server_address(), "203.0.113.7");
}

} // namespace
