// The record of the multiplayer client's installer under Wine: the prefix's user.reg as Wine 8
// writes it, its drive links, and what find_game makes of them.
#include "os/wine_registry.h"
#include "service/game_folder.h"
#include "service/settings.h"
#include "support/support.h"
#include "support/wine_user_reg.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A Windows path of Wine's drive Z:, which is the host's root, as Wine escapes it.
std::string on_drive_z(const std::string& host_path) {
    std::string escaped = "Z:";
    for (char c : host_path)
        escaped += c == '/' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// X/launcher is the launcher's folder with no package above it; X/prefix is the Wine prefix with
// drives C: (its drive_c), D: (X/games) and Z: (the host's root), as WINEPREFIX names it.
class InstallerRecord : public testing::Test {
protected:
    void SetUp() override {
        x.make_folder("launcher");
        x.make_folder("games");
        make_prefix("prefix");
    }
    void make_prefix(const std::string& relative) const {
        x.make_folder(relative + "/drive_c");
        x.make_folder(relative + "/dosdevices");
        const auto devices = test::fs_path(x.path(relative + "/dosdevices"));
        std::filesystem::create_directory_symlink("../drive_c", devices / "c:");
        std::filesystem::create_directory_symlink(x.path("games"), devices / "d:");
        std::filesystem::create_directory_symlink("/", devices / "z:");
    }
    void record(const std::string& samp_lines) const {
        x.write("prefix/user.reg", test::wine_user_reg(samp_lines));
    }
    // Where the launcher reports the game: links resolved, as Wine resolves its drives.
    std::string make_game(const std::string& relative) const {
        x.write(relative + "/gta_sa.exe", "MZ");
        return test::native_path(std::filesystem::canonical(test::fs_path(x.path(relative))));
    }
    std::optional<std::string> find() const { return service::find_game(x.path("launcher")); }

    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    test::ScopedEnvironment prefix{"WINEPREFIX", x.path("prefix")};
};

TEST_F(InstallerRecord, TheRecordedGameIsFoundOnEveryKindOfDrive) {
    const auto host_game = make_game("host/GTA San Andreas");
    const struct {
        const char* what;
        std::string value_line;
        std::string game;
    } cases[] = {
        {"a name outside ASCII on C:",
         R"("gta_sa_exe"="C:\\\x418\x433\x440\x44b\\GTA San Andreas\\gta_sa.exe")",
         "prefix/drive_c/Игры/GTA San Andreas"},
        {"the host's folder on Z:",
         "\"gta_sa_exe\"=\"" + on_drive_z(host_game) + "\\\\gta_sa.exe\"", "host/GTA San Andreas"},
        {"a drive of its own, written in lower case with slashes",
         R"("gta_sa_exe"="d:/Rockstar Games/GTA San Andreas/gta_sa.exe")",
         "games/Rockstar Games/GTA San Andreas"},
        {"a drive's root", R"("gta_sa_exe"="D:\\gta_sa.exe")", "games"},
        {"an expandable string with nothing to expand",
         R"("gta_sa_exe"=str(2):"C:\\Games\\GTA\\gta_sa.exe")", "prefix/drive_c/Games/GTA"},
    };
    for (const auto& c : cases) {
        const auto game = make_game(c.game);
        record(c.value_line);
        EXPECT_EQ(find(), game) << c.what;
    }
    EXPECT_FALSE(x.exists("config/Valdoro/launcher.json")) << "what was found is not saved";
}

TEST_F(InstallerRecord, ARecordThatLeadsNowhereIsNoSource) {
    const auto game = make_game("prefix/drive_c/Games/GTA");
    const auto good = R"("gta_sa_exe"="C:\\Games\\GTA\\gta_sa.exe")";
    record(good);
    ASSERT_EQ(find(), game);

    const std::pair<const char*, std::string> cases[] = {
        {"a value of another type", R"("gta_sa_exe"=dword:00000001)"},
        {"a string stored without its end", R"("gta_sa_exe"=hex(1):43,00,3a,00,5c,00)"},
        // Wine sets SystemDrive to C: itself, so this would name the game: not ours to guess.
        {"an expandable string naming a variable",
         R"("gta_sa_exe"=str(2):"%SystemDrive%\\Games\\GTA\\gta_sa.exe")"},
        {"a drive the prefix does not have", R"("gta_sa_exe"="E:\\Games\\GTA\\gta_sa.exe")"},
        {"a relative path", R"("gta_sa_exe"="Games\\GTA\\gta_sa.exe")"},
        {"a network path", R"("gta_sa_exe"="\\\\server\\Games\\GTA\\gta_sa.exe")"},
        {"a folder without the game", R"("gta_sa_exe"="C:\\Games\\gta_sa.exe")"},
        {"a malformed line", R"("gta_sa_exe"="C:\\Games\\GTA\\gta_sa.exe)"},
        {"another value of the key", R"("gta_sa_dir"="C:\\Games\\GTA\\gta_sa.exe")"},
    };
    for (const auto& [what, line] : cases) {
        record(line);
        EXPECT_EQ(find(), std::nullopt) << what;
    }

    const auto whole = test::wine_user_reg(good);
    x.write("prefix/user.reg", whole.substr(0, whole.find(good) + std::string(good).size() - 5));
    EXPECT_EQ(find(), std::nullopt) << "a file cut off in the record";
    x.write("prefix/user.reg", whole.substr(whole.find('\n') + 1));
    EXPECT_EQ(find(), std::nullopt) << "a file without Wine's header";
    std::filesystem::remove(test::fs_path(x.path("prefix/user.reg")));
    EXPECT_EQ(find(), std::nullopt) << "no user.reg";
    x.make_folder("prefix/user.reg");
    EXPECT_EQ(find(), std::nullopt) << "a user.reg that cannot be read";
}

TEST_F(InstallerRecord, TheRecordIsLookedForWithinABound) {
    const auto game = make_game("prefix/drive_c/Games/GTA");
    const std::string line = R"("gta_sa_exe"="C:\\Games\\GTA\\gta_sa.exe")";
    // A key with one long value before the record puts the record's line break at `last`.
    auto padding = [](std::size_t length) {
        return "[Software\\\\Padding] 1797388333\n\"v\"=\"" + std::string(length, 'x') + "\"\n\n";
    };
    auto record_ending_at = [&](std::size_t last) {
        const auto bare = test::wine_user_reg(line, padding(0));
        return test::wine_user_reg(line, padding(last - bare.find('\n', bare.find(line))));
    };
    x.write("prefix/user.reg", record_ending_at(os::wine_registry_read_limit - 1));
    EXPECT_EQ(find(), game) << "the record's line ends with the last byte read";
    x.write("prefix/user.reg", record_ending_at(os::wine_registry_read_limit));
    EXPECT_EQ(find(), std::nullopt) << "the record's line break lies beyond the bound";
}

TEST_F(InstallerRecord, ThePrefixIsWinePrefixElseTheHomeFolders) {
    make_prefix("home/.wine");
    x.write("home/.wine/user.reg", test::wine_user_reg(R"("gta_sa_exe"="C:\\GTA\\gta_sa.exe")"));
    const auto home_game = make_game("home/.wine/drive_c/GTA");
    record(R"("gta_sa_exe"="C:\\Games\\GTA\\gta_sa.exe")");
    const auto prefix_game = make_game("prefix/drive_c/Games/GTA");
    test::ScopedEnvironment home("HOME", x.path("home"));
    EXPECT_EQ(find(), prefix_game);
    {
        test::ScopedEnvironment no_prefix("WINEPREFIX", std::nullopt);
        EXPECT_EQ(find(), home_game);
        test::ScopedEnvironment no_home("HOME", std::nullopt);
        EXPECT_EQ(find(), std::nullopt);
    }
    // Wine refuses a prefix that is no full path; so do we, from wherever we are.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(test::fs_path(x.root()));
    test::ScopedEnvironment relative("WINEPREFIX", "prefix");
    EXPECT_EQ(find(), std::nullopt);
    std::filesystem::current_path(previous);
}

TEST_F(InstallerRecord, TheSavedFolderAndTheShippedCopyComeFirst) {
    const auto recorded = make_game("prefix/drive_c/Games/GTA");
    record(R"("gta_sa_exe"="C:\\Games\\GTA\\gta_sa.exe")");
    x.make_folder("clientupdate/game");
    EXPECT_EQ(find(), recorded) << "a package root without the shipped copy";
    const auto shipped = make_game("clearclientgtasa/GTA San Andreas");
    EXPECT_EQ(find(), shipped);
    const auto saved = make_game("saved");
    service::save_game_path(saved);
    EXPECT_EQ(find(), saved);
    std::filesystem::remove(test::fs_path(x.path("saved/gta_sa.exe")));
    std::filesystem::remove(test::fs_path(x.path("clearclientgtasa/GTA San Andreas/gta_sa.exe")));
    EXPECT_EQ(find(), recorded) << "both lost their game";
    EXPECT_EQ(service::load_game_path(), saved) << "the stale saved folder is kept";
}

} // namespace
