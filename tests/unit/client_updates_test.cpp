// The host's side of client updates against a real nginx on loopback: what the page hears of a
// check and of a play's fetch, the plays after a failed fetch, the news the cards take, and that
// neither the window nor a closing launcher waits for the network.
#include "host/client_updates.h"
#include "support/recording_shell.h"
#include "support/update_world.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Json = nlohmann::json;

class ClientUpdates : public test::UpdateWorld {
protected:
    // The profile with the fixture's server as its one mirror (behind `fault`, if any).
    service::Profile profile(std::string_view fault = {}) const {
        service::Profile built;
        built.news = {{"Профиль", "Новости профиля", std::nullopt}};
        built.update = service::ProfileUpdate{{server.url("", fault)}, key.public_line()};
        return built;
    }

    // What the page was told, as event names (and states or stages where they have one).
    std::vector<std::string> told() const {
        std::vector<std::string> names;
        for (const auto& event : shell.events) {
            auto name = event["name"].get<std::string>();
            const auto& payload = event["payload"];
            if (payload.is_object() && payload.contains("state"))
                name += " " + payload["state"].get<std::string>();
            if (payload.is_object() && payload.contains("stage"))
                name += " " + payload["stage"].get<std::string>();
            names.push_back(name);
        }
        return names;
    }

    test::RecordingShell shell;
};

TEST_F(ClientUpdates, WithoutAnUpdateSourceNothingAsksAndNothingIsTold) {
    publish_one_more("maps/new.ipl", "new map");
    host::ClientUpdates updates(shell, service::Profile{}, launcher());
    EXPECT_FALSE(updates.enabled());
    updates.check_once();
    EXPECT_TRUE(updates.before_play({}));
    shell.run_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(told(), std::vector<std::string>{});
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientUpdates, APlayFetchesTheUpdateWithProgressThenGoesOnToTheInstall) {
    const auto next = publish_one_more("maps/new.ipl", test::bytes_of(7, 3 << 20));
    host::ClientUpdates updates(shell, profile(), launcher());
    std::vector<service::Progress> reports;
    ASSERT_TRUE(
        updates.before_play({[&](const service::Progress& p) { reports.push_back(p); }, {}}));
    shell.run_posted();
    EXPECT_EQ(told(), (std::vector<std::string>{"update available", "news", "play_stage fetch",
                                                "play_stage install"}));
    EXPECT_EQ(shell.events[0]["payload"]["bytes"], 3u << 20);
    EXPECT_EQ(shell.events[2]["payload"]["bytes"], 3u << 20);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().bytes_done, 3u << 20);
    EXPECT_EQ(files_in_use(), test::digests(next));

    // The next play finds the package in use the newest: no fetch.
    shell.events.clear();
    ASSERT_TRUE(updates.before_play({}));
    shell.run_posted();
    EXPECT_EQ(told(), (std::vector<std::string>{"update current", "play_stage install"}));
}

TEST_F(ClientUpdates, AFailedFetchIsThePlaysAnswerAndThePlaysAfterItAskNothing) {
    const std::string missing = "an object the server lost";
    publish_one_more("maps/new.ipl", missing);
    std::filesystem::remove(server.file_path(service::object_path(service::sha256(missing))));
    host::ClientUpdates updates(shell, profile(), launcher());
    auto played = updates.before_play({});
    ASSERT_FALSE(played);
    EXPECT_TRUE(played.error().ends_with("Можно играть с текущим клиентом.")) << played.error();
    const auto asked = server.requests().size();

    shell.run_posted();
    shell.events.clear();
    EXPECT_TRUE(updates.before_play({}));
    shell.run_posted();
    EXPECT_EQ(told(), std::vector<std::string>{"play_stage install"});
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_EQ(files_in_use(), test::digests(test::shipped_files()));
}

TEST_F(ClientUpdates, TheChecksNewsTakeTheCardsAndTheirLinks) {
    auto next = test::shipped_files();
    next["maps/new.ipl"] = "new map";
    // Shipped without a manifest, so the cards at start are the profile's.
    ship(test::shipped_files(), std::nullopt);
    auto manifest = test::manifest_of(next, 1);
    manifest.news = {{"Обновление", "<b>Машины</b>", "https://valdoro.example/cars"}};
    test::publish(server, key, next, manifest);
    host::ClientUpdates updates(shell, profile(), launcher());
    EXPECT_EQ(updates.shown_profile().news[0].title, "Новости профиля");

    updates.check_once();
    ASSERT_TRUE(shell.run_until([&] { return shell.events.size() == 2; }));
    EXPECT_EQ(told(), (std::vector<std::string>{"update available", "news"}));
    EXPECT_EQ(shell.events[1]["payload"],
              Json::parse(R"([{"tag":"Обновление","title":"<b>Машины</b>","link":true}])"));
    EXPECT_EQ(service::profile_link(updates.shown_profile(), "news1"),
              "https://valdoro.example/cars");
    // One check at start, however often the page asks.
    updates.check_once();
    updates.stop();
    EXPECT_EQ(server.requests().size(), 2u);

    // A later start without the network shows the news this check verified.
    host::ClientUpdates offline(shell, profile(), launcher());
    EXPECT_EQ(offline.shown_profile().news[0].title, "<b>Машины</b>");
}

TEST_F(ClientUpdates, AStallingServerHoldsNeitherTheWindowNorTheClose) {
    publish_one_more("maps/new.ipl", "new map");
    host::ClientUpdates updates(shell, profile("stall"), launcher());
    auto asked = std::chrono::steady_clock::now();
    updates.check_once();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
    // Long enough for the request to be under way, and held by the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto stopping = std::chrono::steady_clock::now();
    updates.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(500));
    shell.run_posted();
    EXPECT_EQ(told(), std::vector<std::string>{}) << "a stopped check tells nothing";
}

} // namespace
