/*
 * Checks the repeated querying of a game server: the pauses, the event the page gets, and what a
 * minimised window or a stop does. The fixture builds a watch around a scripted query that runs on
 * another thread, notes when it was called and gives the next report of a list. The recording
 * shell collects the resulting events while the test drives its loop with `run_until`. Pauses are
 * cut to milliseconds, so real timing can be measured.
 */
#include "host/server_watch.h"
#include "support/recording_shell.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// The markup in the name lets a test see that it passes through unchanged.
service::ServerReport online(int players) {
    service::ServerState state;
    state.players = static_cast<std::uint16_t>(players);
    state.max_players = 1000;
    state.hostname = "Valdoro RP <b>1</b>";
    return {state, 45ms};
}

// The first argument counts misses in a row. From the second one on the pause stays at 120 s and
// does not keep doubling.
TEST(ServerWatch, PausesThirtySecondsThenSixtyAndOneHundredTwentyAfterMisses) {
    const host::ServerWatchTiming timing;
    EXPECT_EQ(host::pause_after(0, timing), 30s);
    EXPECT_EQ(host::pause_after(1, timing), 60s);
    EXPECT_EQ(host::pause_after(2, timing), 120s);
    EXPECT_EQ(host::pause_after(7, timing), 120s);
}

TEST(ServerWatch, ThePageGetsTheNumbersAndTextsOnly) {
    EXPECT_EQ(Json::parse(host::server_event(online(123))),
              Json({{"name", "server"},
                    {"payload",
                     {{"state", "online"},
                      {"players", 123},
                      {"maxPlayers", 1000},
                      {"hostname", "Valdoro RP <b>1</b>"},
                      {"ms", 45}}}}));
    // A report without a state gives "offline" alone, with no round trip and no counts.
    EXPECT_EQ(Json::parse(host::server_event({})),
              Json({{"name", "server"}, {"payload", {{"state", "offline"}}}}));
}

// The queries of a watch with short pauses, as the main loop sees them.
class Watch : public testing::Test {
protected:
    const host::ServerWatchTiming timing{40ms, 300ms, 600ms, 10ms};

    // The query runs on the watch's thread, so the shared list of times is locked. The index is
    // taken before the new time is added, which gives the first call answers[0]. Calls past the
    // end of the list get an empty report, which counts as a miss.
    std::unique_ptr<host::ServerWatch> watch(std::vector<service::ServerReport> answers) {
        return std::make_unique<host::ServerWatch>(
            shell,
            [this, answers = std::move(answers)](const std::stop_token&) {
                std::lock_guard lock(mutex);
                auto n = times.size();
                times.push_back(Clock::now());
                return n < answers.size() ? answers[n] : service::ServerReport{};
            },
            timing);
    }
    std::size_t queries() {
        std::lock_guard lock(mutex);
        return times.size();
    }

    test::RecordingShell shell;
    std::mutex mutex;
    std::vector<Clock::time_point> times;
};

TEST_F(Watch, TheScheduleGrowsAfterNoAnswerAndShrinksBackOnOne) {
    // Pauses that follow from this list: 40 ms after an answer, 300 after one miss, 600 after two
    // and after three, then 40 again after the next answer.
    auto server = watch({online(1), {}, {}, {}, online(2), online(3)});
    server->start();
    server->start(); // a second start changes nothing
    ASSERT_TRUE(shell.run_until([&] { return shell.events.size() >= 6; }));
    // Stopped before the checks, because they read the times without taking the mutex.
    server->stop();
    // Each pause is at least its length, and far from the next one: a busy machine (Wine, other
    // suites) can add a few hundred milliseconds to any of them.
    const std::chrono::milliseconds expected[] = {40ms, 300ms, 600ms, 600ms, 40ms};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        auto gap = times[i + 1] - times[i];
        EXPECT_GE(gap, expected[i]) << "pause " << i;
        // For a pause of 40 ms this allows up to 580 ms, which a pause of 300 ms would also pass.
        // The check after the loop tells those two apart.
        EXPECT_LT(gap, expected[i] * 2 + 500ms) << "pause " << i;
    }
    // An answer brings the pause back below the shortest one after a miss.
    EXPECT_LT(times[5] - times[4], timing.missed_once);
    std::vector<std::string> states;
    // More events may have arrived before the stop, so only the first six are compared.
    for (const auto& event : std::vector(shell.events.begin(), shell.events.begin() + 6))
        states.push_back(event["payload"]["state"].get<std::string>());
    EXPECT_EQ(states, (std::vector<std::string>{"online", "offline", "offline", "offline", "online",
                                                "online"}));
}

TEST_F(Watch, AMinimisedWindowIsNotQueriedForUntilItComesBack) {
    shell.window_.minimised = true;
    auto server = watch({online(1)});
    server->start();
    // Waits the full 300 ms, many times the ordinary pause of 40 ms, to show that no query is
    // made. The same watch then goes on by itself once the window is back.
    EXPECT_FALSE(shell.run_until([&] { return queries() > 0; }, 300ms));
    shell.window_.minimised = false;
    EXPECT_TRUE(shell.run_until([&] { return !shell.events.empty(); }));
    EXPECT_EQ(shell.events.front()["payload"]["players"], 1);
}

TEST_F(Watch, StopEndsAQueryUnderWay) {
    std::atomic<bool> asked = false;
    host::ServerWatch server(
        shell,
        [&](const std::stop_token& stop) {
            asked = true;
            std::mutex m;
            std::condition_variable_any never;
            std::unique_lock lock(m);
            // Blocks until a stop is requested, since the condition is never true. A full answer
            // is returned after that, so an empty event list shows that the result was dropped and
            // not that there was none.
            never.wait(lock, stop, [] { return false; });
            return online(9);
        },
        timing);
    server.start();
    ASSERT_TRUE(shell.run_until([&] { return asked.load(); }));
    auto started = Clock::now();
    server.stop();
    EXPECT_LT(Clock::now() - started, 500ms);
    // Runs whatever was still queued for the loop; without it an event posted late would go
    // unnoticed.
    shell.run_posted();
    EXPECT_TRUE(shell.events.empty()) << "a stopped query tells the page nothing";
}

} // namespace
