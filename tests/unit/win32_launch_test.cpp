// How the game is started on Windows: CreateProcessW with a quoted command line, in the game
// folder, and what the player reads when that fails.
#include "os/command_line.h"
#include "os/os.h"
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

} // namespace
