#include "os/command_line.h"
#include "support/crt_command_line.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string address;
    std::string line;
};

const Case cases[] = {
    {"127.0.0.1:7777", R"("C:\GTA\samp.exe" 127.0.0.1:7777 -c)"},
    {"play.example:7777", R"("C:\GTA\samp.exe" play.example:7777 -c)"},
    {"", R"("C:\GTA\samp.exe" "" -c)"},
    {"a b", R"("C:\GTA\samp.exe" "a b" -c)"},
    {"a\tb", "\"C:\\GTA\\samp.exe\" \"a\tb\" -c"},
    {R"(say "hi")", R"("C:\GTA\samp.exe" "say \"hi\"" -c)"},
    {R"(q"q)", R"("C:\GTA\samp.exe" q\"q -c)"},
    {R"(back\slash)", R"("C:\GTA\samp.exe" back\slash -c)"},
    {R"(trail\)", R"("C:\GTA\samp.exe" trail\ -c)"},
    {R"(trail and blank\)", R"("C:\GTA\samp.exe" "trail and blank\\" -c)"},
    {R"(x\"y)", R"("C:\GTA\samp.exe" x\\\"y -c)"},
    {"Сервер 1", R"("C:\GTA\samp.exe" "Сервер 1" -c)"},
};

TEST(WindowsCommandLine, QuotesByTheRuntimeRules) {
    for (const auto& c : cases)
        EXPECT_EQ(os::windows_command_line(R"(C:\GTA\samp.exe)", {c.address, "-c"}), c.line)
            << c.address;
}

TEST(WindowsCommandLine, TheRuntimeGetsTheArgumentsBack) {
    for (const auto& c : cases) {
        auto argv = test::split_like_crt(
            os::windows_command_line(R"(C:\Games\GTA SA\samp.exe)", {c.address, "-c"}));
        EXPECT_EQ(argv, (std::vector<std::string>{R"(C:\Games\GTA SA\samp.exe)", c.address, "-c"}))
            << c.address;
    }
}

// What ShellExecuteExW gets as parameters: the same arguments as after the program.
TEST(WindowsCommandLine, TheArgumentsAloneAreWhatFollowsTheProgram) {
    for (const auto& c : cases)
        EXPECT_EQ("\"C:\\GTA\\samp.exe\" " + os::windows_arguments({c.address, "-c"}), c.line)
            << c.address;
    EXPECT_EQ(os::windows_arguments({}), "");
    EXPECT_EQ(os::windows_arguments({""}), "\"\"");
}

} // namespace
