// How the game is started through Wine on POSIX.
#include "os/os.h"
#include "service/launch.h"
#include "support/support.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string no_wine =
    "Для запуска игры нужен Wine. Установите его (например, sudo apt install wine) и нажмите "
    "«Играть» снова.";

TEST(LaunchThroughWine, ARunnerThatIsNotThereOrCannotStartSaysWhy) {
    test::TempFolder x;
    x.write("gta/samp.exe", "MZ");
    x.write("not-executable", "#!/bin/sh\n");
    x.make_folder("empty-path");
    struct Case {
        std::optional<std::string> runner;
        std::string message;
    } cases[] = {
        {x.path("missing-wine"), no_wine},
        {"valdoro-no-such-wine-on-path", no_wine},
        // The default runner, with no wine on PATH.
        {std::nullopt, no_wine},
        // There, but the system refuses it: its own words.
        {x.path("not-executable"), "запуск: " + os::error_text(os::Error{EACCES})},
    };
    test::ScopedEnvironment path("PATH", x.path("empty-path"));
    for (const auto& c : cases) {
        test::ScopedEnvironment wine("VALDORO_WINE", c.runner);
        auto result = service::launch_game(x.path("gta"));
        ASSERT_FALSE(result) << c.runner.value_or("wine");
        EXPECT_EQ(result.error(), c.message) << c.runner.value_or("wine");
    }
}

// A Wine installation as the distributions lay it out: bin/wine, here a script that leaves a
// mark beside the game folder when it runs, and its Windows libraries per architecture under lib.
class WineInstallation : public testing::Test {
protected:
    void SetUp() override {
        x.write("gta/samp.exe", "MZ");
        // It runs in the game folder.
        x.write("wine/bin/wine", "#!/bin/sh\n/usr/bin/touch ../started\n");
        std::filesystem::permissions(test::fs_path(x.path("wine/bin/wine")),
                                     std::filesystem::perms::owner_all);
        // Found on PATH through a link, as /usr/bin/wine is one on Debian.
        x.make_folder("path");
        std::filesystem::create_symlink(test::fs_path(x.path("wine/bin/wine")),
                                        test::fs_path(x.path("path/wine")));
    }

    bool started() const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!x.exists("started") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return x.exists("started");
    }

    test::TempFolder x;
    test::ScopedEnvironment default_runner{"VALDORO_WINE", std::nullopt};
    test::ScopedEnvironment path{"PATH", x.path("path")};
};

TEST_F(WineInstallation, WithoutIts32BitHalfNothingIsStarted) {
    // Debian's wine64 alone: 64-bit libraries, and of the 32-bit ones only what the 64-bit
    // package brings along.
    x.write("wine/lib/x86_64-linux-gnu/wine/x86_64-windows/ntdll.dll", "MZ");
    x.write("wine/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll", "MZ");
    auto result = service::launch_game(x.path("gta"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Wine здесь без 32-битной части, а игра 32-битная. Установите пакет "
                              "wine32 и нажмите «Играть» снова.");
    EXPECT_FALSE(x.exists("started"));
}

TEST_F(WineInstallation, WithIts32BitHalfOrLaidOutUnknownlyTheGameStarts) {
    struct Case {
        const char* name;
        std::vector<std::string> libraries;
    } cases[] = {
        {"Debian's wine32 beside wine64",
         {"lib/x86_64-linux-gnu/wine/x86_64-windows/ntdll.dll",
          "lib/i386-linux-gnu/wine/i386-windows/ntdll.dll"}},
        {"one lib folder for both",
         {"lib/wine/x86_64-windows/ntdll.dll", "lib/wine/i386-windows/ntdll.dll"}},
        {"lib64 and lib",
         {"lib64/wine/x86_64-windows/ntdll.dll", "lib/wine/i386-windows/ntdll.dll"}},
        {"32-bit only", {"lib32/wine/i386-windows/ntdll.dll"}},
        {"no libraries where we look", {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(test::fs_path(x.path("wine/lib")));
        std::filesystem::remove_all(test::fs_path(x.path("wine/lib32")));
        std::filesystem::remove_all(test::fs_path(x.path("wine/lib64")));
        std::filesystem::remove(test::fs_path(x.path("started")));
        for (const auto& library : c.libraries)
            x.write("wine/" + library, "MZ");
        EXPECT_TRUE(service::launch_game(x.path("gta"))) << c.name;
        EXPECT_TRUE(started()) << c.name;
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
