#include "os/drive_path.h"

#include <gtest/gtest.h>

namespace {

struct DriveCase {
    const char* windows_path;
    std::optional<std::pair<std::string, std::string>> split;
};

TEST(SplitDrivePath, TakesTheDriveAndTheRestApart) {
    using Split = std::pair<std::string, std::string>;
    const DriveCase cases[] = {
        {"C:\\Игры\\GTA San Andreas\\gta_sa.exe", Split{"c:", "Игры/GTA San Andreas/gta_sa.exe"}},
        {"Z:\\home\\player\\gta_sa.exe", Split{"z:", "home/player/gta_sa.exe"}},
        {"d:/Games//GTA San Andreas/", Split{"d:", "Games/GTA San Andreas"}},
        {"C:\\", Split{"c:", ""}},
        {"C:/", Split{"c:", ""}},
        {"C:\\Games\\..\\GTA\\.\\gta_sa.exe", Split{"c:", "GTA/gta_sa.exe"}},
        {"C:\\..\\..\\windows\\gta_sa.exe", Split{"c:", "windows/gta_sa.exe"}},
        {"C:\\...\\gta_sa.exe", Split{"c:", ".../gta_sa.exe"}},
        {"C:gta_sa.exe", std::nullopt},
        {"C:", std::nullopt},
        {"\\\\server\\share\\gta_sa.exe", std::nullopt},
        {"\\Games\\gta_sa.exe", std::nullopt},
        {"Games\\gta_sa.exe", std::nullopt},
        {"1:\\gta_sa.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto split = os::split_drive_path(c.windows_path);
        std::optional<Split> parts;
        if (split) parts = Split(split->drive, split->rest);
        EXPECT_EQ(parts, c.split) << c.windows_path;
    }
}

} // namespace
