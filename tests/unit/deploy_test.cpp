#include "os/os.h"
#include "service/deploy.h"
#include "service/settings.h"
#include "support/deploy_world.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

class Deploy : public test::DeployWorld {
protected:
    bool saved() const { return x.exists("config/Valdoro/launcher.json"); }
};

TEST_F(Deploy, CopiesThePackageSavesTheFolderAndStartsTheGame) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("launcher/game/models/cars/car.dff", "car");
    x.write("launcher/game/cleo/empty.txt", "");
    x.write("gta/models/gta3.img", "stock archive");

    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
    EXPECT_EQ(x.read("gta/models/cars/car.dff"), "car");
    EXPECT_TRUE(x.exists("gta/cleo/empty.txt"));
    EXPECT_EQ(x.read("gta/models/gta3.img"), "stock archive") << "nothing of the game is deleted";
    EXPECT_EQ(service::load_game_path(), game());
    EXPECT_TRUE(test::wait_for_launch(record()));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(Deploy, AnEmptyPackageStillSavesAndStarts) {
    ASSERT_TRUE(deploy());
    EXPECT_EQ(service::load_game_path(), game());
    EXPECT_TRUE(test::wait_for_launch(record()));
}

TEST_F(Deploy, ThePackageMayBringSampExe) {
    std::filesystem::rename(test::fs_path(x.path("gta/samp.exe")),
                            test::fs_path(x.path("launcher/game/samp.exe")));
    ASSERT_TRUE(deploy());
    EXPECT_TRUE(x.exists("gta/samp.exe"));
    EXPECT_TRUE(test::wait_for_launch(record()));
}

TEST_F(Deploy, AFolderTextWithANulIsNoGameFolderAndNothingIsWritten) {
    x.write("launcher/game/samp.dll", "client dll");
    for (const auto& folder : {os::join(game(), "gta_sa.exe") + '\0', game() + '\0' + "x"}) {
        auto result = deploy(folder);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "В папке нет gta_sa.exe");
    }
    EXPECT_EQ(x.read("gta/gta_sa.exe"), "MZ game");
    EXPECT_FALSE(x.exists("gta/samp.dll"));
    EXPECT_FALSE(saved());
}

TEST_F(Deploy, ComparesSizesOnly) {
    x.write("launcher/game/same.txt", "new!");
    x.write("gta/same.txt", "old.");
    x.write("launcher/game/longer.txt", "new content");
    x.write("gta/longer.txt", "old");
    x.write("launcher/game/deep/a/b/same.txt", "1234");
    x.write("gta/deep/a/b/same.txt", "abcd");

    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/same.txt"), "old.");
    EXPECT_EQ(x.read("gta/longer.txt"), "new content");
    EXPECT_EQ(x.read("gta/deep/a/b/same.txt"), "abcd");
}

TEST_F(Deploy, RefusesAFolderWithoutTheGameAndTouchesNothing) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("nogame/samp.dll", "stock");
    x.make_folder("fake/gta_sa.exe");
    x.write("fake/samp.dll", "stock");
    for (const auto* folder : {"nogame", "fake", "missing"}) {
        const auto before = x.tree();
        auto result = service::deploy_and_launch(x.path(folder), x.path("launcher"));
        ASSERT_FALSE(result) << folder;
        EXPECT_EQ(result.error(), "В папке нет gta_sa.exe");
        EXPECT_EQ(x.tree(), before) << folder;
    }
}

TEST_F(Deploy, WithoutAPackageTheGameStaysUntouched) {
    std::filesystem::remove_all(test::fs_path(x.path("launcher/game")));
    x.write("gta/samp.dll", "stock");
    const auto before = x.tree();
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Не найден клиентский пакет clientupdate/game");
    EXPECT_EQ(x.tree(), before);
}

TEST_F(Deploy, FindsThePackageUnderClientupdateAbove) {
    std::filesystem::remove_all(test::fs_path(x.path("launcher/game")));
    x.write("clientupdate/game/samp.dll", "client dll");
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
}

TEST_F(Deploy, BacksUpTheStockDllOnceAndNeverAgain) {
    x.write("launcher/game/samp.dll", "client dll v1");
    x.write("gta/samp.dll", "stock");
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/samp.dll.valdoro-backup"), "stock");
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll v1");

    x.write("launcher/game/samp.dll", "client dll version 2");
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/samp.dll.valdoro-backup"), "stock");
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll version 2");
}

TEST_F(Deploy, TakesNoBackupUnlessAllThreeConditionsHold) {
    struct Case {
        const char* name;
        bool package_dll, game_dll;
        const char* in_the_way; // a file or folder ("/") already at the backup's name
    } cases[] = {
        {"package without samp.dll", false, true, nullptr},
        {"game without samp.dll", true, false, nullptr},
        {"a file at the backup's name", true, true, "file"},
        {"a folder at the backup's name", true, true, "/"},
    };
    for (const auto& c : cases) {
        test::TempFolder y;
        y.write("gta/gta_sa.exe", "MZ");
        test::install_game_stub(y.path("gta"), y.path("launch.record"));
        y.make_folder("launcher/game");
        if (c.package_dll) y.write("launcher/game/samp.dll", "client dll");
        if (c.game_dll) y.write("gta/samp.dll", "stock");
        if (c.in_the_way && std::string(c.in_the_way) == "/")
            y.make_folder("gta/samp.dll.valdoro-backup");
        else if (c.in_the_way)
            y.write("gta/samp.dll.valdoro-backup", c.in_the_way);

        ASSERT_TRUE(service::deploy_and_launch(y.path("gta"), y.path("launcher"))) << c.name;
        if (!c.in_the_way) {
            EXPECT_FALSE(y.exists("gta/samp.dll.valdoro-backup")) << c.name;
        } else if (std::string(c.in_the_way) == "file") {
            EXPECT_EQ(y.read("gta/samp.dll.valdoro-backup"), "file") << c.name;
        } else {
            EXPECT_TRUE(
                std::filesystem::is_empty(test::fs_path(y.path("gta/samp.dll.valdoro-backup"))))
                << c.name << ": nothing is copied into the folder in the way";
        }
        if (c.game_dll) {
            EXPECT_EQ(y.read("gta/samp.dll"), c.package_dll ? "client dll" : "stock") << c.name;
        }
    }
}

TEST_F(Deploy, AFailureDeepDownNamesTheTopLevelEntry) {
    x.write("launcher/game/first.txt", "first");
    x.write("launcher/game/data/maps/city/zone.ipl", "zone");
    x.write("gta/data/maps", "a file where a folder must go");
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("копирование \"data\": ")) << result.error();
    EXPECT_TRUE(result.error().ends_with(")")) << result.error();
    EXPECT_NE(result.error().find(" (os error "), std::string::npos) << result.error();
    EXPECT_FALSE(saved());
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)));
}

TEST_F(Deploy, AGameFolderInsideThePackageEndsTheCopy) {
    // The player pointed the launcher at the package's own copy of the game.
    x.write("launcher/game/samp.dll", "client dll");
    x.write("launcher/game/gta/gta_sa.exe", "MZ");
    test::install_game_stub(x.path("launcher/game/gta"), record());
    auto result = service::deploy_and_launch(x.path("launcher/game/gta"), x.path("launcher"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"gta\": папка копируется сама в себя");
}

TEST_F(Deploy, ARemnantOfAnInterruptedCopyIsSweptEvenWhenReadOnly) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("gta/samp.dll.valdoro-tmp-ab12CD", "half");
    std::filesystem::permissions(test::fs_path(x.path("gta/samp.dll.valdoro-tmp-ab12CD")),
                                 std::filesystem::perms::owner_read);
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Two launchers on one folder: while one works there, the other's play or check fails at once
// and writes nothing; afterwards it may.
TEST_F(Deploy, ASecondLauncherOnTheSameFolderFailsAtOnce) {
    x.write("launcher/game/samp.dll", "client dll");
    {
        auto other = os::FolderLock::take(game());
        ASSERT_TRUE(other);
        const auto busy = "В эту папку уже устанавливает клиент другой лаунчер.";
        auto played = deploy();
        ASSERT_FALSE(played);
        EXPECT_EQ(played.error(), busy);
        auto checked = service::verify_and_repair(game(), x.path("launcher"));
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), busy);
        EXPECT_FALSE(x.exists("gta/samp.dll"));
        EXPECT_FALSE(saved());
    }
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
}

// Closing the window while a large file is copied: the copy stops (between its blocks, or
// cancelled from the system's progress report where it has one per block) and the file keeps its
// old content, also when its copy was whole already; no temporary is left, nothing is saved and
// the game is not started. The next play completes the folder.
TEST_F(Deploy, AStopInTheMiddleOfALargeFileKeepsItOldAndSavesNothing) {
    const std::string archive(24 << 20, 'n');
    x.write("launcher/game/models/gta3.img", archive);
    x.write("gta/models/gta3.img", "stock archive");
    std::stop_source stop;
    service::FileWork work{[&](const service::Progress& p) {
                               if (p.bytes_done > (1 << 20)) stop.request_stop();
                           },
                           stop.get_token()};
    auto result = service::deploy_and_launch(game(), x.path("launcher"), work);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), service::stopped_message);
    EXPECT_TRUE(x.read("gta/models/gta3.img") == "stock archive");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_FALSE(saved());
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)));

    ASSERT_TRUE(deploy());
    EXPECT_TRUE(x.read("gta/models/gta3.img") == archive);
}

} // namespace
