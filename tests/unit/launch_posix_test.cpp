// How the game is started through Wine on POSIX.
#include "os/os.h"
#include "service/launch.h"
#include "support/support.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(LaunchThroughWine, ARunnerThatCannotStartGivesTheSystemText) {
    test::TempFolder x;
    x.write("gta/samp.exe", "MZ");
    x.write("not-executable", "#!/bin/sh\n");
    struct Case {
        std::string runner;
        int error;
    } cases[] = {
        {x.path("missing-wine"), ENOENT},
        {x.path("not-executable"), EACCES},
        {"valdoro-no-such-wine-on-path", ENOENT},
    };
    for (const auto& c : cases) {
        test::ScopedEnvironment wine("VALDORO_WINE", c.runner);
        auto result = service::launch_game(x.path("gta"));
        ASSERT_FALSE(result) << c.runner;
        EXPECT_EQ(result.error(), "запуск: " + os::error_text(os::Error{c.error})) << c.runner;
    }
}

TEST(LaunchThroughWine, TheGameOutlivesUsInItsOwnSession) {
    test::TempFolder x;
    x.write("gta/samp.exe", "MZ");
    // Field 6 of /proc/PID/stat is the session id.
    x.write("runner.sh",
            "#!/bin/sh\ncut -d' ' -f6 /proc/$$/stat > ../sid.part && mv ../sid.part ../sid\n");
    std::filesystem::permissions(test::fs_path(x.path("runner.sh")),
                                 std::filesystem::perms::owner_all);
    test::ScopedEnvironment wine("VALDORO_WINE", x.path("runner.sh"));
    ASSERT_TRUE(service::launch_game(x.path("gta")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!x.exists("sid") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(x.exists("sid"));
    EXPECT_NE(std::stol(x.read("sid")), static_cast<long>(::getsid(0)));
}

TEST(LaunchThroughWine, WineIsTheDefaultRunner) {
    test::ScopedEnvironment wine("VALDORO_WINE", std::nullopt);
    EXPECT_EQ(os::windows_program_runner(), std::vector<std::string>{"wine"});
    test::ScopedEnvironment empty("VALDORO_WINE", "");
    EXPECT_EQ(os::windows_program_runner(), std::vector<std::string>{"wine"});
}

} // namespace

namespace {

// The started program is ours to ask about while we run: its status once it has ended, the
// signal's number plus 128 for one a signal ended, nothing while it runs.
TEST(StartedProcess, TellsItsExitOnceItHasEnded) {
    test::TempFolder x;
    struct Case {
        std::string script;
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}};
    for (const auto& c : cases) {
        auto started = os::spawn_detached({"/bin/sh", {"-c", c.script}, x.root()});
        ASSERT_TRUE(started) << c.script;
        std::optional<int> status;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(status = started->exit_status()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(status, c.status) << c.script;
        EXPECT_EQ(started->exit_status(), c.status) << "asked again, " << c.script;
    }
    // Its output elsewhere, so that nothing waits for it to close ours.
    auto running =
        os::spawn_detached({"/bin/sh", {"-c", "exec sleep 5 >/dev/null 2>&1"}, x.root()});
    ASSERT_TRUE(running);
    EXPECT_EQ(running->exit_status(), std::nullopt);
}

} // namespace
