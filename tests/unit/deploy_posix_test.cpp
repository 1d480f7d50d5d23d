// Deployment against links and real disk faults, which need a POSIX machine and root.
#include "os/os.h"
#include "service/deploy.h"
#include "service/game_folder.h"
#include "service/package.h"
#include "service/settings.h"
#include "support/deploy_world.h"
#include "support/posix_faults.h"
#include "support/support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class DeployOnPosix : public test::DeployWorld {
protected:
    void link(const std::string& target, const std::string& link) const {
        ASSERT_EQ(::symlink(target.c_str(), x.path(link).c_str()), 0) << link;
    }
    // A disk of `bytes` mounted on X/<relative>, or the test is skipped with the reason.
    std::unique_ptr<test::SmallDisk> small_disk(const std::string& relative, std::size_t bytes) {
        x.make_folder(relative);
        auto disk = std::make_unique<test::SmallDisk>(x.path(relative), bytes);
        return disk->mounted() ? std::move(disk) : nullptr;
    }
    static std::string error_text(int code) { return os::error_text(os::Error{code}); }
};

TEST_F(DeployOnPosix, LinksCountAsWhatTheyPointTo) {
    x.write("real/gta_sa.exe", "MZ");
    x.make_folder("linked");
    link(x.path("real/gta_sa.exe"), "linked/gta_sa.exe");
    x.make_folder("broken");
    link(x.path("nowhere/gta_sa.exe"), "broken/gta_sa.exe");
    EXPECT_TRUE(service::is_game_folder(x.path("linked")));
    EXPECT_FALSE(service::is_game_folder(x.path("broken")));

    x.make_folder("other/clientupdate/game");
    x.make_folder("l1");
    link(x.path("other/clientupdate/game"), "l1/game");
    EXPECT_EQ(service::resolve_package_dir(x.path("l1")), x.path("l1/game"));
    x.make_folder("l2");
    link(x.path("nowhere"), "l2/game");
    EXPECT_EQ(service::resolve_package_dir(x.path("l2")), std::nullopt);
}

TEST_F(DeployOnPosix, ALinkBackUpTheTreeEndsTheCopy) {
    x.write("launcher/game/data/file.txt", "data");
    link(x.path("launcher/game/data"), "launcher/game/data/again");
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"data\": папка копируется сама в себя");
    EXPECT_FALSE(x.exists("config/Valdoro/launcher.json"));

    std::filesystem::remove(test::fs_path(x.path("launcher/game/data/again")));
    link(x.path("launcher/game"), "launcher/game/data/package");
    result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"data\": папка копируется сама в себя");
}

TEST_F(DeployOnPosix, ALinkToASiblingFolderIsCopiedAsAFolder) {
    x.write("launcher/game/models/car.dff", "car");
    link(x.path("launcher/game/models"), "launcher/game/models-again");
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/models-again/car.dff"), "car");
    EXPECT_FALSE(std::filesystem::is_symlink(test::fs_path(x.path("gta/models-again"))));
}

TEST_F(DeployOnPosix, AnEntryGoneBeforeItsCopyIsReportedAndCopiesNothingHalf) {
    // A dangling link is listed like any entry, and then nothing is there to copy: the same as
    // an entry removed between the listing and its copy.
    link(x.path("launcher/game/removed-meanwhile.asi"), "launcher/game/mod.asi");
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"mod.asi\": " + error_text(ENOENT));
    EXPECT_FALSE(x.exists("gta/mod.asi"));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(DeployOnPosix, KeepsPermissionBits) {
    x.write("launcher/game/tool.sh", "#!/bin/sh\n");
    std::filesystem::permissions(test::fs_path(x.path("launcher/game/tool.sh")),
                                 std::filesystem::perms(0751));
    ASSERT_TRUE(deploy());
    EXPECT_EQ(std::filesystem::status(test::fs_path(x.path("gta/tool.sh"))).permissions(),
              std::filesystem::perms(0751));
}

TEST_F(DeployOnPosix, NamesThatAreNotUtf8AreCopiedAndShownReadably) {
    const std::string name = "mod\xFF.asi";
    x.write("launcher/game/" + name, "mod");
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/" + name), "mod");

    x.write("launcher/game/" + name + "dir/file", "x");
    x.write("gta/" + name + "dir", "a file where a folder must go");
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"mod\xEF\xBF\xBD.asidir\": " + error_text(EEXIST));
}

// A rename asks only the folder, and root may write anything: the launcher itself keeps what
// the player made read-only, as Windows does; and the play fails, naming the file, since the
// game would start with the old one.
TEST_F(DeployOnPosix, AReadOnlyTargetStaysAndFailsThePlayEvenForRoot) {
    x.write("launcher/game/data/samp.asi", "a newer mod, of another size");
    x.write("gta/data/samp.asi", "the player's mod");
    const auto target = test::fs_path(x.path("gta/data/samp.asi"));
    std::filesystem::permissions(target, std::filesystem::perms(0444));
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "файл \"data/samp.asi\" помечен «только для чтения». Снимите эту "
                              "отметку и нажмите «Играть» снова.");
    EXPECT_FALSE(x.exists("config/Valdoro/launcher.json"));
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)));
    EXPECT_EQ(x.read("gta/data/samp.asi"), "the player's mod");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0444));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});

    service::save_game_path("/games/earlier");
    std::filesystem::permissions(test::fs_path(x.path("config/Valdoro/launcher.json")),
                                 std::filesystem::perms(0444));
    service::save_game_path("/games/later");
    EXPECT_EQ(service::load_game_path(), "/games/earlier");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(DeployOnPosix, ATargetThatIsALinkStaysALinkAndWhereItPointsGetsTheContent) {
    x.write("launcher/game/mod.asi", "new mod");
    x.write("launcher/game/chained.asi", "the new chained mod");
    x.write("launcher/game/dangling.asi", "new dangling");
    x.write("mods/mod.asi", "old");
    x.write("mods/chained.asi", "old chained");
    link("../mods/mod.asi", "gta/mod.asi");
    link(x.path("mods/chained.asi"), "mods/middle.asi");
    link("../mods/middle.asi", "gta/chained.asi");
    link("../mods/not-yet.asi", "gta/dangling.asi");

    ASSERT_TRUE(deploy());
    for (const char* name : {"mod.asi", "chained.asi", "dangling.asi"})
        EXPECT_TRUE(std::filesystem::is_symlink(test::fs_path(x.path(std::string("gta/") + name))))
            << name;
    EXPECT_TRUE(std::filesystem::is_symlink(test::fs_path(x.path("mods/middle.asi"))));
    EXPECT_EQ(x.read("mods/mod.asi"), "new mod");
    EXPECT_EQ(x.read("mods/chained.asi"), "the new chained mod");
    EXPECT_EQ(x.read("mods/not-yet.asi"), "new dangling");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});

    x.write("dotfiles/launcher.json", "{}");
    x.make_folder("config/Valdoro");
    std::filesystem::remove(test::fs_path(x.path("config/Valdoro/launcher.json")));
    link("../../dotfiles/launcher.json", "config/Valdoro/launcher.json");
    service::save_game_path("/games/linked");
    EXPECT_TRUE(std::filesystem::is_symlink(test::fs_path(x.path("config/Valdoro/launcher.json"))));
    EXPECT_EQ(x.read("dotfiles/launcher.json"), R"({"gamePath":"/games/linked"})");
}

TEST_F(DeployOnPosix, AnImmutableTargetStaysAndFailsThePlay) {
    x.write("launcher/game/samp.dll", "client dll, longer than the stock one");
    x.write("gta/samp.dll", "stock");
    x.write("gta/samp.dll.valdoro-backup", "stock");
    if (!test::set_immutable(x.path("gta/samp.dll"), true)) GTEST_SKIP() << "no chattr +i here";
    auto result = deploy();
    test::set_immutable(x.path("gta/samp.dll"), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "файл \"samp.dll\" помечен «только для чтения». Снимите эту отметку "
                              "и нажмите «Играть» снова.");
    EXPECT_EQ(x.read("gta/samp.dll"), "stock");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(DeployOnPosix, AFolderThatTakesNoNewFileFailsWithTheSystemText) {
    x.write("launcher/game/data/maps/city/zone.ipl", "zone");
    x.make_folder("gta/data/maps/city");
    if (!test::set_immutable(x.path("gta/data/maps/city"), true))
        GTEST_SKIP() << "no chattr +i here";
    auto result = deploy();
    test::set_immutable(x.path("gta/data/maps/city"), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "копирование \"data\": " + error_text(EPERM) + " Нет прав на запись в папку игры.");
    EXPECT_FALSE(x.exists("gta/data/maps/city/zone.ipl"));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A game folder of another user's, as a player meets it: read-only to them. As root the deploy
// runs in a child that has become the unprivileged user nobody first, since root may write
// anything. A file that is there already but may not be replaced fails the play as well: the game
// would start with the old file.
TEST_F(DeployOnPosix, AGameFolderThePlayerMayNotWriteSaysSo) {
    struct Case {
        const char* name;
        std::string stock; // the game folder's samp.dll before, if any
        std::filesystem::perms folder;
    } cases[] = {
        {"a folder without the client", "", std::filesystem::perms(0555)},
        {"the stock samp.dll in a folder of another user's", "stock", std::filesystem::perms(0555)},
        {"the stock samp.dll of another user's in a folder anyone may write", "stock",
         std::filesystem::perms(0777)},
    };
    x.write("launcher/game/samp.dll", "client dll");
    std::filesystem::permissions(test::fs_path(x.root()), std::filesystem::perms(0755));
    for (const auto& c : cases) {
        std::filesystem::remove(test::fs_path(x.path("gta/samp.dll")));
        if (!c.stock.empty()) x.write("gta/samp.dll", c.stock);
        std::filesystem::permissions(test::fs_path(game()), c.folder);
        auto result = test::as_unprivileged_user([&]() -> test::WorkResult {
            if (auto played = deploy(); !played) return unexpected(played.error());
            return {};
        });
        std::filesystem::permissions(test::fs_path(game()), std::filesystem::perms(0755));
        if (!result) GTEST_SKIP() << "no unprivileged user to run as here";
        ASSERT_FALSE(*result) << c.name;
        EXPECT_EQ(result->error(), "копирование \"samp.dll\": " + error_text(EACCES) +
                                       " Нет прав на запись в папку игры.")
            << c.name;
        if (c.stock.empty())
            EXPECT_FALSE(x.exists("gta/samp.dll")) << c.name;
        else
            EXPECT_EQ(x.read("gta/samp.dll"), c.stock) << c.name;
        EXPECT_FALSE(x.exists("config/Valdoro/launcher.json")) << c.name;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << c.name;
    }
}

// A named pipe, a socket or a device is no file of a client: opening one may wait forever. On
// either side it is refused before it is opened, and nothing is written.
TEST_F(DeployOnPosix, ANamedPipeOnEitherSideIsRefusedWithoutBeingOpened) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("gta/samp.dll", "stock");
    for (const char* side : {"launcher/game/data/pipe", "gta/data/pipe"}) {
        x.write("launcher/game/data/pipe", "a file of the package");
        std::filesystem::remove(test::fs_path(x.path(side)));
        x.make_folder("gta/data");
        ASSERT_EQ(::mkfifo(x.path(side).c_str(), 0644), 0);
        auto played = deploy();
        ASSERT_FALSE(played) << side;
        EXPECT_EQ(played.error(), "копирование \"data\": это не обычный файл") << side;
        auto checked = service::verify_and_repair(game(), x.path("launcher"));
        ASSERT_FALSE(checked) << side;
        EXPECT_EQ(checked.error(), "копирование \"data\": это не обычный файл") << side;
        EXPECT_EQ(x.read("gta/samp.dll"), "stock") << side << ": nothing is written";
        EXPECT_FALSE(x.exists("gta/samp.dll.valdoro-backup")) << side;
        std::filesystem::remove(test::fs_path(x.path(side)));
    }
}

// The temporary beside a target has a short name of its own, so a name as long as the file
// system takes is copied as well.
TEST_F(DeployOnPosix, ANameAsLongAsTheFileSystemTakesIsCopied) {
    const std::string name = std::string(240, 'n') + ".txd";
    x.write("launcher/game/models/" + name, "texture");
    x.write("gta/models/" + name, "old");
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/models/" + name), "texture");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A game folder on a read-only file system: the system's own text, and not the sentence about
// rights, which would not help.
TEST_F(DeployOnPosix, AReadOnlyFileSystemIsToldAsSuch) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("gta/samp.dll", "stock");
    x.write("gta/samp.dll.valdoro-backup", "stock");
    x.make_folder("mounted");
    if (::mount(game().c_str(), x.path("mounted").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    const bool read_only = ::mount(nullptr, x.path("mounted").c_str(), nullptr,
                                   MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    auto result = read_only ? test::without_game(deploy(x.path("mounted")))
                            : Expected<void, service::Message>();
    ::umount2(x.path("mounted").c_str(), MNT_DETACH);
    if (!read_only) GTEST_SKIP() << "cannot make the mount read-only here";
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"samp.dll\": " + error_text(EROFS));
    EXPECT_EQ(x.read("gta/samp.dll"), "stock");
}

// A package of more folders than the process may hold open at once, as a large client package
// may be: the folders are flushed at the end one at a time.
TEST_F(DeployOnPosix, APackageOfMoreFoldersThanMayBeOpenAtOnce) {
    constexpr int folders = 1300;
    for (int i = 0; i < folders; ++i)
        x.write("launcher/game/d" + std::to_string(i) + "/f.cfg", std::to_string(i));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lower = before;
    lower.rlim_cur = 600;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    auto result = deploy();
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(result) << result.error();
    for (int i = 0; i < folders; ++i)
        ASSERT_EQ(x.read("gta/d" + std::to_string(i) + "/f.cfg"), std::to_string(i));
}

// The room is checked before anything is written: the new file, what the replaced one grows by,
// and its temporary beside it, against the disk's free space.
TEST_F(DeployOnPosix, AFullDiskIsToldBeforeAnythingIsWritten) {
    auto disk = small_disk("gta", 1 << 20);
    if (!disk) GTEST_SKIP() << "cannot mount a tmpfs here";
    x.write("gta/gta_sa.exe", "MZ game");
    test::install_game_stub(game(), x.path("launch.record"));
    x.write("launcher/game/big.bin", std::string(3 << 19, 'b'));
    x.write("launcher/game/old.bin", std::string(3 << 19, 'n'));
    x.write("gta/old.bin", "old content the player had");

    const auto before = x.tree();
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Недостаточно места на диске с папкой игры: нужно ещё 4 МБ.");
    EXPECT_EQ(x.tree(), before);
    EXPECT_EQ(x.read("gta/old.bin"), "old content the player had");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});

    // With room again, the next deployment copies what is missing.
    disk.reset();
    x.write("gta/gta_sa.exe", "MZ game");
    test::install_game_stub(game(), x.path("launch.record"));
    ASSERT_TRUE(deploy());
    EXPECT_EQ(x.read("gta/big.bin").size(), std::size_t(3 << 19));
}

TEST_F(DeployOnPosix, NoRoomToReplaceTheStockDllTakesNoBackupEither) {
    auto disk = small_disk("gta", 1 << 20);
    if (!disk) GTEST_SKIP() << "cannot mount a tmpfs here";
    x.write("gta/gta_sa.exe", "MZ game");
    test::install_game_stub(game(), x.path("launch.record"));
    const std::string stock(700 << 10, 's');
    x.write("gta/samp.dll", stock);
    x.write("launcher/game/samp.dll", std::string((700 << 10) + 1, 'c'));

    auto result = deploy();
    ASSERT_FALSE(result) << "the copy over the stock samp.dll failed too";
    EXPECT_EQ(result.error(), "Недостаточно места на диске с папкой игры: нужно ещё 1 МБ.")
        << "checked before anything is written";
    EXPECT_FALSE(x.exists("gta/samp.dll.valdoro-backup"));
    EXPECT_EQ(x.read("gta/samp.dll"), stock);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(DeployOnPosix, AFullDiskDuringTheSettingsWriteKeepsTheOldFile) {
    auto disk = small_disk("config", 64 << 10);
    if (!disk) GTEST_SKIP() << "cannot mount a tmpfs here";
    service::save_game_path("/games/earlier");
    disk->fill(x.path("config/filler"));
    service::save_game_path("/games/" + std::string(5000, 'n'));
    EXPECT_EQ(service::load_game_path(), "/games/earlier");
    for (const auto& entry : x.tree())
        EXPECT_EQ(entry.find("launcher.json."), std::string::npos) << entry;
}

} // namespace

// A crash or a power cut in the middle of a deploy, as SIGKILL at moments spread over one: every
// target is as it was or whole, never a mix, and the next play leaves no temporary file and the
// game folder equal to the package. The package takes two batches, so that some moments fall
// while the first is put in place and the second is written.
TEST(DeployKilled, EveryTargetIsAsItWasOrWholeAndTheNextPlayCompletesIt) {
    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    std::map<std::string, std::string> package;
    for (int i = 0; i < 400; ++i)
        package["data/file" + std::to_string(i) + ".bin"] =
            std::string((1 << 13) + i, static_cast<char>('a' + i % 26));
    package["samp.dll"] = std::string(1 << 20, 'c');
    for (const auto& [name, bytes] : package)
        x.write("launcher/game/" + name, bytes);
    const std::map<std::string, std::string> old = {{"samp.dll", "stock"},
                                                    {"data/file3.bin", "an older file"}};
    auto make_game = [&](const std::string& game) {
        x.write(game + "/gta_sa.exe", "MZ game");
        for (const auto& [name, bytes] : old)
            x.write(game + "/" + name, bytes);
        test::install_game_stub(x.path(game), x.path(game + ".launched"));
    };
    auto deploy_in_child = [&](const std::string& game) {
        pid_t child = ::fork();
        if (child == 0) {
            auto result = service::deploy_and_launch(x.path(game), x.path("launcher"));
            ::_exit(result ? 0 : 1);
        }
        return child;
    };

    // How long one whole deploy takes here, so that the moments cover it.
    make_game("timed");
    auto started = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(deploy_in_child("timed"), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto whole = std::chrono::steady_clock::now() - started;

    for (int moment = 1; moment <= 20; ++moment) {
        const std::string game = "game" + std::to_string(moment);
        make_game(game);
        pid_t child = deploy_in_child(game);
        std::this_thread::sleep_for(whole * moment / 21);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);

        for (const auto& [name, bytes] : package) {
            auto path = game + "/" + name;
            if (!x.exists(path)) continue;
            auto found = x.read(path);
            auto before = old.find(name);
            EXPECT_TRUE(found == bytes || (before != old.end() && found == before->second))
                << "moment " << moment << ": " << name << " is a mix of " << found.size()
                << " bytes";
        }
        ASSERT_TRUE(service::deploy_and_launch(x.path(game), x.path("launcher")))
            << "moment " << moment;
        for (const auto& [name, bytes] : package)
            EXPECT_TRUE(x.read(game + "/" + name) == bytes) << "moment " << moment << ": " << name;
        for (const auto& entry : x.tree())
            EXPECT_EQ(entry.find(".valdoro-tmp-"), std::string::npos)
                << "moment " << moment << ": " << entry;
    }
}
