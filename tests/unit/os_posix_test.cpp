#include "os/os.h"
#include "support/support.h"

#include <cerrno>
#include <clocale>
#include <gtest/gtest.h>

namespace {

TEST(OsPosix, ErrorTextIsTheSystemTextWithTheCode) {
    std::setlocale(LC_MESSAGES, "C");
    EXPECT_EQ(os::error_text(os::Error{ENOENT}), "No such file or directory (os error 2)");
    EXPECT_EQ(os::error_text(os::Error{ENOSPC}), "No space left on device (os error 28)");
}

TEST(OsPosix, ListingSkipsDotEntriesAndReportsAMissingFolder) {
    test::TempFolder x;
    x.write("a", "");
    x.make_folder("b");
    auto listing = os::list_folder(x.root());
    ASSERT_TRUE(listing);
    std::vector<std::string> names;
    for (auto name = listing->next(); name && *name; name = listing->next())
        names.push_back(**name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

    auto missing = os::list_folder(x.path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(OsPosix, CreatesMissingParentsAndReportsWhatStandsInTheWay) {
    test::TempFolder x;
    EXPECT_TRUE(os::create_folders(x.path("a/b/c")));
    EXPECT_TRUE(os::create_folders(x.path("a/b/c")));
    EXPECT_TRUE(os::is_folder(x.path("a/b/c")));
    x.write("file", "");
    auto blocked = os::create_folders(x.path("file/d"));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, EEXIST);
}

TEST(OsPosix, SettingsBaseFollowsXdg) {
    struct Case {
        std::optional<std::string> xdg, home, base;
    } cases[] = {
        {"/xdg", "/home/p", "/xdg"},
        {std::nullopt, "/home/p", "/home/p/.config"},
        {"", "/home/p", "/home/p/.config"},
        {"relative", "/home/p", "/home/p/.config"},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
        test::ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(os::settings_base(), c.base)
            << c.xdg.value_or("-") << " " << c.home.value_or("-");
    }
}

TEST(OsPosix, EnvironmentValuesThatAreNotUtf8CountAsUnset) {
    test::ScopedEnvironment server("VALDORO_SERVER", "\xFF:7777");
    EXPECT_EQ(os::environment("VALDORO_SERVER"), std::nullopt);
}

TEST(OsPosix, ExecutablePathIsThisTest) {
    auto path = os::executable_path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe"));
}

} // namespace
