// How the game is started on Windows: CreateProcessW with a quoted command line, in the game
// folder, and what the player reads when that fails.
#include "os/command_line.h"
#include "os/os.h"
#include "os/process_start_win32.h"
#include "os/text.h"
#include "service/launch.h"
#include "support/support.h"
#include "support/support_win32.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace {

const std::string addresses[] = {
    "127.0.0.1:7777", "93.184.216.34:7778",  "",          "a b\tc",  R"(say "hi")",
    R"(trail\)",      R"(trail and blank\)", R"(x\"y\\)", R"("\\")", "сервер:7777",
};

TEST(WindowsCommandLine, CommandLineToArgvWReadsTheArgumentsBack) {
    for (const auto& program : {R"(C:\GTA\samp.exe)", R"(D:\Игры\GTA San Andreas\samp.exe)",
                                R"(Q:\samp.exe)", "C:/GTA/samp.exe"}) {
        for (const auto& address : addresses) {
            auto line = os::utf16_from_wtf8(os::windows_command_line(program, {address, "-c"}));
            int count = 0;
            wchar_t** argv =
                ::CommandLineToArgvW(std::wstring(line.begin(), line.end()).c_str(), &count);
            ASSERT_NE(argv, nullptr);
            std::vector<std::string> args;
            for (int i = 0; i < count; ++i)
                args.push_back(test::native_path(argv[i]));
            ::LocalFree(argv);
            EXPECT_EQ(args, (std::vector<std::string>{program, address, "-c"}))
                << program << " " << address;
        }
    }
}

class LaunchOnWindows : public testing::Test {
protected:
    // A game folder at `relative` with gta_sa.exe and the stand-in samp.exe.
    std::string make_game(const std::string& relative) const {
        x.write(relative + "/gta_sa.exe", "MZ game");
        test::install_game_stub(x.path(relative), record());
        return x.path(relative);
    }
    std::string record() const { return x.path("launch.record"); }
    std::optional<test::LaunchRecord> launch(const std::string& game) const {
        std::filesystem::remove(test::fs_path(record()));
        auto started = service::launch_game(game);
        EXPECT_TRUE(started) << (started ? "" : started.error());
        return started ? test::wait_for_launch(record()) : std::nullopt;
    }

    test::TempFolder x;
};

TEST_F(LaunchOnWindows, TheGameGetsTheAddressAndDashCAsItsRuntimeParsesThem) {
    const auto game = make_game("Игры/GTA San Andreas");
    for (const auto& address : addresses) {
        test::ScopedEnvironment server("VALDORO_SERVER", address);
        auto launched = launch(game);
        ASSERT_TRUE(launched) << address;
        EXPECT_EQ(launched->command,
                  (std::vector<std::string>{os::join(game, "samp.exe"), address, "-c"}))
            << address;
        EXPECT_EQ(launched->working_folder, game) << address;
    }
}

TEST_F(LaunchOnWindows, TheGameFolderIsUsedAsGiven) {
    const auto game = make_game("gta");
    auto forward = game;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    struct Case {
        std::string folder, program;
    } cases[] = {
        {game, game + "\\samp.exe"},
        {game + "\\", game + "\\samp.exe"},
        {forward, forward + "\\samp.exe"},
        {forward + "/", forward + "/samp.exe"},
    };
    for (const auto& c : cases) {
        auto launched = launch(c.folder);
        ASSERT_TRUE(launched) << c.folder;
        EXPECT_EQ(launched->command.at(0), c.program);
        EXPECT_EQ(launched->working_folder, game) << "the system's own spelling of the folder";
    }
}

TEST_F(LaunchOnWindows, ADriveRootIsAGameFolderToo) {
    make_game("drive");
    test::MappedDrive drive(x.path("drive"));
    auto launched = launch(drive.root());
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->command.at(0), drive.root() + "samp.exe");
    EXPECT_EQ(launched->working_folder, drive.root());
}

TEST_F(LaunchOnWindows, WhatCannotBeStartedIsReported) {
    x.make_folder("empty");
    auto missing = service::launch_game(x.path("empty"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "В папке игры нет samp.exe");

    x.write("text/samp.exe", "not a program\r\n");
    auto text = service::launch_game(x.path("text"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "запуск: " + os::error_text(os::Error{ERROR_BAD_EXE_FORMAT}));
}

// The game's start as Windows answers it for a samp.exe that asks for administrator rights
// (Wine ignores what the manifest asks for): CreateProcessW refuses with
// ERROR_ELEVATION_REQUIRED. The table is put back when the object goes.
class ElevationRequired {
public:
    ElevationRequired() : saved_(os::win32::process_start_calls()) {
        os::win32::process_start_calls().create_process = [](auto...) {
            ::SetLastError(os::win32::error_elevation_required);
            return FALSE;
        };
    }
    ElevationRequired(const ElevationRequired&) = delete;
    ElevationRequired& operator=(const ElevationRequired&) = delete;
    ~ElevationRequired() { os::win32::process_start_calls() = saved_; }

    const os::win32::ProcessStartCalls& system() const { return saved_; }

private:
    os::win32::ProcessStartCalls saved_;
};

TEST_F(LaunchOnWindows, AGameThatAsksForRightsIsStartedByTheShellOverTheWindow) {
    const auto game = make_game("Игры/GTA San Andreas");
    test::ScopedEnvironment server("VALDORO_SERVER", "a b \"c\"");
    // The launcher's window, shown, and a hidden one of the same process that must not own the
    // prompt.
    HWND hidden = ::CreateWindowExW(0, L"STATIC", L"hidden", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
    HWND window = ::CreateWindowExW(0, L"STATIC", L"Valdoro", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                    nullptr, nullptr, nullptr, nullptr);
    if (!hidden || !window) {
        if (hidden) ::DestroyWindow(hidden);
        GTEST_SKIP() << "no display for a window here; tests/win/shell.sh runs this with one";
    }
    struct Seen {
        ULONG mask = 0;
        HWND owner = nullptr;
        std::wstring verb, file, parameters, directory;
    } seen;
    std::optional<test::LaunchRecord> launched;
    {
        ElevationRequired elevation;
        os::win32::process_start_calls().shell_execute = [&](SHELLEXECUTEINFOW* info) {
            seen = {info->fMask,  info->hwnd,         info->lpVerb,
                    info->lpFile, info->lpParameters, info->lpDirectory};
            return elevation.system().shell_execute(info);
        };
        launched = launch(game);
    }
    ::DestroyWindow(window);
    ::DestroyWindow(hidden);
    EXPECT_EQ(seen.verb, L"open");
    EXPECT_EQ(seen.owner, window);
    EXPECT_TRUE(seen.mask & SEE_MASK_NOASYNC) << "done before the worker thread may end";
    EXPECT_EQ(test::native_path(seen.file), os::join(game, "samp.exe"));
    EXPECT_EQ(test::native_path(seen.parameters), R"("a b \"c\"" -c)");
    EXPECT_EQ(test::native_path(seen.directory), game);
    // What the shell really started, as the game's runtime parsed it.
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->command.at(1), "a b \"c\"");
    EXPECT_EQ(launched->command.at(2), "-c");
    EXPECT_EQ(launched->command.size(), 3u);
    EXPECT_EQ(launched->working_folder, game);
}

TEST_F(LaunchOnWindows, AShellStartThatFailsSaysWhy) {
    const auto game = make_game("gta");
    struct Case {
        DWORD error;
        std::string message;
    } cases[] = {
        // The player said no to the consent prompt: the flag is named, the way out too.
        {ERROR_CANCELLED, "Запрос прав отклонён. Снимите у samp.exe флажок «Запускать эту "
                          "программу от имени администратора»."},
        {ERROR_ACCESS_DENIED, "запуск: " + os::error_text(os::Error{ERROR_ACCESS_DENIED})},
    };
    for (const auto& c : cases) {
        ElevationRequired elevation;
        os::win32::process_start_calls().shell_execute = [&](SHELLEXECUTEINFOW*) {
            ::SetLastError(c.error);
            return FALSE;
        };
        auto started = service::launch_game(game);
        ASSERT_FALSE(started) << c.error;
        EXPECT_EQ(started.error(), c.message);
    }
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(200)));
}

} // namespace
