#include "host/game_watch.h"
#include "os/os.h"
#include "support/recording_shell.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

// A stand-in game, started the way the launcher starts the game: it exits with `status` after
// `delay_ms`.
service::StartedGame game_exiting(const test::TempFolder& x, int status, int delay_ms) {
    auto started = os::spawn_detached(
        {"/bin/sh",
         {"-c", "exec >/dev/null 2>&1; sleep " + std::to_string(delay_ms / 1000.0) + "; exit " +
                    std::to_string(status)},
         x.root()});
    if (!started) throw std::runtime_error("the stand-in game did not start");
    return std::move(*started);
}

TEST(GameWatch, AGameThatEndsWithAFailureIsToldWithItsStatus) {
    test::TempFolder x;
    test::RecordingShell shell;
    host::GameWatch watch(shell);
    watch.watch(game_exiting(x, 3, 0));
    ASSERT_TRUE(shell.run_until([&] { return !shell.events.empty(); }));
    const Json told = {
        {"name", "game_exit"},
        {"payload", {{"code", 3}, {"message", "игра завершилась сразу после запуска (код 3)."}}}};
    EXPECT_EQ(shell.events, std::vector<Json>{told});
}

TEST(GameWatch, AGameThatEndsWellOrRunsOnIsNotTold) {
    test::TempFolder x;
    test::RecordingShell shell;
    host::GameWatch watch(shell);
    watch.watch(game_exiting(x, 0, 0));
    EXPECT_FALSE(
        shell.run_until([&] { return !shell.events.empty(); }, std::chrono::milliseconds(400)));
    // One still running when the window goes is let go: stop() does not wait for it.
    watch.watch(game_exiting(x, 5, 3000));
    auto started = std::chrono::steady_clock::now();
    watch.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    shell.run_posted();
    EXPECT_TRUE(shell.events.empty());
}

} // namespace
