#include "os/os.h"
#include "service/game_folder.h"
#include "service/settings.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

// X/launcher is the launcher folder, X/clientupdate/game the package; games live under X.
class GameFolder : public testing::Test {
protected:
    void SetUp() override {
        x.make_folder("launcher");
        x.make_folder("clientupdate/game");
    }

    std::string make_game(const std::string& relative) const {
        x.write(relative + "/gta_sa.exe", "MZ");
        return x.path(relative);
    }
    std::string settings() const { return x.read("config/Valdoro/launcher.json"); }
    std::optional<std::string> find() const { return service::find_game(x.path("launcher")); }
    static service::FolderDialog choosing(const std::optional<std::string>& folder) {
        return [folder] { return folder; };
    }

    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    // Outside Windows the installer's record is looked for in the Wine prefix: an empty one here.
    test::ScopedEnvironment wine_prefix{"WINEPREFIX", x.path("wine-prefix")};
    const std::string shipped = "clearclientgtasa/GTA San Andreas";
};

TEST_F(GameFolder, IsAFolderWithTheGameExecutableAsAFile) {
    EXPECT_TRUE(service::is_game_folder(make_game("gta")));
    x.make_folder("dir/gta_sa.exe");
    EXPECT_FALSE(service::is_game_folder(x.path("dir")));
    EXPECT_FALSE(service::is_game_folder(x.path("missing")));
    x.write("lower/GTA_SA.EXE", "MZ");
    EXPECT_EQ(service::is_game_folder(x.path("lower")),
              std::filesystem::exists(test::fs_path(x.path("lower/gta_sa.exe"))))
        << "the file system's own case rules decide";
}

// Every C interface would stop reading at the NUL and reach the game's own gta_sa.exe.
TEST_F(GameFolder, AFolderTextWithANulIsNoFolder) {
    auto game = make_game("gta");
    const auto cut = os::join(game, "gta_sa.exe") + '\0';
    EXPECT_FALSE(service::is_game_folder(cut));
    EXPECT_FALSE(service::is_game_folder(game + '\0'));

    service::save_game_path(cut);
    ASSERT_EQ(service::load_game_path(), cut) << "JSON carries it as \\u0000";
    EXPECT_EQ(find(), std::nullopt) << "read as no saved folder";

    auto picked = service::pick_game(choosing(game + '\0'));
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), "В выбранной папке нет gta_sa.exe");
}

TEST_F(GameFolder, FindPrefersTheSavedFolder) {
    auto saved = make_game("saved");
    make_game(shipped);
    service::save_game_path(saved);
    EXPECT_EQ(find(), saved);
}

TEST_F(GameFolder, FindFallsBackToTheShippedCopyWithoutSavingIt) {
    auto shipped_game = make_game(shipped);
    EXPECT_EQ(find(), shipped_game);
    EXPECT_FALSE(x.exists("config/Valdoro/launcher.json"));
}

TEST_F(GameFolder, FindPassesOverAStaleSavedFolderAndKeepsIt) {
    auto saved = make_game("saved");
    service::save_game_path(saved);
    std::filesystem::remove(test::fs_path(x.path("saved/gta_sa.exe")));
    const auto before = settings();

    EXPECT_EQ(find(), std::nullopt);
    auto shipped_game = make_game(shipped);
    EXPECT_EQ(find(), shipped_game);
    EXPECT_EQ(settings(), before);
}

TEST_F(GameFolder, FindGivesNothingWithoutRootOrShippedCopy) {
    EXPECT_EQ(find(), std::nullopt) << "a root without the shipped copy";
    x.make_folder(shipped);
    EXPECT_EQ(find(), std::nullopt) << "the shipped copy without its game";
    make_game(shipped);
    std::filesystem::remove_all(test::fs_path(x.path("clientupdate")));
    EXPECT_EQ(find(), std::nullopt) << "no package root anywhere";
}

TEST_F(GameFolder, PickSavesAGameFolder) {
    auto game = make_game("picked");
    auto picked = service::pick_game(choosing(game));
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, game);
    EXPECT_EQ(service::load_game_path(), game);
    EXPECT_EQ(find(), game);
}

TEST_F(GameFolder, AFailedPickerRejectsWithItsMessageAndChangesNothing) {
    service::save_game_path(make_game("earlier"));
    const auto before = settings();
    const service::Message failure = "Не удалось открыть окно выбора папки (ошибка 0x80004005).";
    auto picked = service::pick_game([&] { return service::FolderChoice(unexpected(failure)); });
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), failure);
    EXPECT_EQ(settings(), before);
}

TEST_F(GameFolder, CancellingChangesNothing) {
    auto earlier = make_game("earlier");
    service::save_game_path(earlier);
    const auto before = settings();
    auto picked = service::pick_game(choosing(std::nullopt));
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, std::nullopt);
    EXPECT_EQ(settings(), before);
}

TEST_F(GameFolder, PickingAFolderWithoutTheGameFailsAndKeepsTheEarlierOne) {
    auto earlier = make_game("earlier");
    service::save_game_path(earlier);
    const auto before = settings();
    x.make_folder("empty");
    x.make_folder("fake/gta_sa.exe");
    for (const auto* wrong : {"empty", "fake", "missing"}) {
        auto picked = service::pick_game(choosing(x.path(wrong)));
        ASSERT_FALSE(picked) << wrong;
        EXPECT_EQ(picked.error(), "В выбранной папке нет gta_sa.exe");
        EXPECT_EQ(settings(), before);
        EXPECT_EQ(find(), earlier);
    }
}

TEST_F(GameFolder, PickingWithoutASettingsBaseStillGivesTheFolder) {
    test::SettingsBase none(std::nullopt);
    auto game = make_game("picked");
    auto picked = service::pick_game(choosing(game));
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, game);
    EXPECT_FALSE(x.exists("config"));
}

} // namespace
