#include "os/path_rules.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* folder;
    const char* name;
    const char* joined;
};

TEST(JoinPosix, PutsOneSlashBetween) {
    const JoinCase cases[] = {
        {"/games/gta", "gta_sa.exe", "/games/gta/gta_sa.exe"},
        {"/games/gta/", "gta_sa.exe", "/games/gta/gta_sa.exe"},
        {"/", "game", "/game"},
        {"", "game", "game"},
        {"relative", "game", "relative/game"},
        {"back\\slash\\", "x", "back\\slash\\/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::join_posix(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(JoinWindows, PutsOneBackslashBetween) {
    const JoinCase cases[] = {
        {"D:\\Games\\GTA San Andreas", "gta_sa.exe", "D:\\Games\\GTA San Andreas\\gta_sa.exe"},
        {"D:\\Games\\", "samp.exe", "D:\\Games\\samp.exe"},
        {"D:/Games/", "samp.exe", "D:/Games/samp.exe"},
        {"D:/Games", "samp.exe", "D:/Games\\samp.exe"},
        {"Z:\\", "gta_sa.exe", "Z:\\gta_sa.exe"},
        {"C:", "Valdoro", "C:Valdoro"},
        {"c:", "Valdoro", "c:Valdoro"},
        {"", "Valdoro", "Valdoro"},
        {"\\\\server\\share", "game", "\\\\server\\share\\game"},
        {"1:", "x", "1:\\x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::join_windows(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

struct ParentCase {
    const char* path;
    std::optional<std::string> parent;
};

TEST(ParentPosix, CutsTheLastComponent) {
    const ParentCase cases[] = {
        {"/opt/valdoro/valdoro", "/opt/valdoro"},
        {"/opt", "/"},
        {"/opt/valdoro/", "/opt"},
        {"//opt//valdoro", "//opt"},
        {"/", std::nullopt},
        {"valdoro", std::nullopt},
        {"a/b", "a"},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::parent_posix(c.path), c.parent) << c.path;
}

TEST(AbsolutePaths, NameOnePlaceWhateverTheCurrentFolder) {
    const struct {
        const char* path;
        bool posix, windows;
    } cases[] = {
        {"/home/player/GTA", true, false},
        {"C:\\Games\\GTA", false, true},
        {"c:/Games/GTA", false, true},
        {"\\\\server\\share\\GTA", false, true},
        {"\\\\?\\C:\\GTA", false, true},
        {"C:Games", false, false},
        {"\\Games", false, false},
        {"GTA", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::is_absolute_posix(c.path), c.posix) << c.path;
        EXPECT_EQ(os::is_absolute_windows(c.path), c.windows) << c.path;
    }
}

TEST(ParentWindows, KeepsTheRoot) {
    const ParentCase cases[] = {
        {"C:\\X\\launcher\\valdoro.exe", "C:\\X\\launcher"},
        {"C:\\X", "C:\\"},
        {"C:\\", std::nullopt},
        {"C:/X/launcher", "C:/X"},
        {"C:/X", "C:/"},
        {"C:\\X\\", "C:\\"},
        {"\\\\server\\share\\launcher", "\\\\server\\share\\"},
        {"\\\\server\\share\\", std::nullopt},
        {"\\\\?\\C:\\X", "\\\\?\\C:\\"},
        {"\\\\?\\C:\\", std::nullopt},
        {"\\\\?\\UNC\\server\\share\\X", "\\\\?\\UNC\\server\\share\\"},
        {"C:launcher", "C:"},
        {"valdoro.exe", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::parent_windows(c.path), c.parent) << c.path;
}

} // namespace
