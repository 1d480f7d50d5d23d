// A play whose file work a second instance with administrator rights does: the second instance's
// side run in this process, so that what passes between the two is real files in the real
// private folder. Starting the real program with the rights is the Windows tests' (tests/win).
#include "os/os.h"
#include "service/elevated_deploy.h"
#include "service/settings.h"
#include "support/deploy_world.h"
#include "support/support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using service::ElevatedStart;

class ElevatedPlay : public test::DeployWorld {
protected:
    // The second instance as the launcher starts it, done here.
    ElevatedStart second_instance() {
        return [this](const std::string& game_folder, const std::string& result_file) {
            starts.push_back({game_folder, result_file});
            return Expected<int, std::string>(
                service::run_elevated_deploy(game_folder, result_file, x.path("launcher")));
        };
    }
    Expected<service::StartedGame, service::Message> play(const ElevatedStart& start,
                                                          const service::FileWork& work = {}) {
        return service::deploy_elevated_and_launch(game(), start, work);
    }
    bool saved() const { return x.exists("config/Valdoro/launcher.json"); }

    struct Start {
        std::string game_folder;
        std::string result_file;
    };
    std::vector<Start> starts;
};

TEST_F(ElevatedPlay, TheSecondInstanceCopiesAndTheFirstSavesAndStartsTheGame) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("launcher/game/cleo/mod.cs", "mod");
    x.write("gta/samp.dll", "stock");
    auto second = second_instance();
    auto checked = [&](const std::string& game_folder, const std::string& result_file) {
        // A fresh folder of the first instance's, which nobody else may open.
        const auto folder = test::fs_path(*os::parent(result_file));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
#ifndef _WIN32
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
#endif
        EXPECT_FALSE(saved()) << "nothing is saved before the files are in place";
        return second(game_folder, result_file);
    };
    auto played = play(checked);
    ASSERT_TRUE(played) << played.error();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].game_folder, game());
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
    EXPECT_EQ(x.read("gta/samp.dll.valdoro-backup"), "stock");
    EXPECT_EQ(x.read("gta/cleo/mod.cs"), "mod");
    EXPECT_EQ(service::load_game_path(), game());
    EXPECT_TRUE(test::wait_for_launch(record()));
    EXPECT_FALSE(std::filesystem::exists(test::fs_path(*os::parent(starts[0].result_file))))
        << "the result's folder goes with the play";
}

TEST_F(ElevatedPlay, TheSecondInstancesFailureIsTheMessage) {
    x.write("launcher/game/samp.dll", "client dll");
    x.make_folder("nogame");
    auto second = second_instance();
    auto played = service::deploy_elevated_and_launch(x.path("nogame"), second);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), "В папке нет gta_sa.exe");

    std::filesystem::remove_all(test::fs_path(x.path("launcher/game")));
    played = play(second);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), "Не найден клиентский пакет clientupdate/game");
    EXPECT_FALSE(saved());
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)));
}

// The first instance believes the exit status and the result file together, and nothing else:
// whatever else a second instance does (or whoever stands in for it) copies nothing into the
// settings and starts no game.
TEST_F(ElevatedPlay, NothingButAMatchingStatusAndResultCounts) {
    const std::string unfinished = "работа с правами администратора не завершилась (код ";
    struct Case {
        const char* name;
        std::function<Expected<int, std::string>(const std::string& result_file)> second;
        std::string message;
    } cases[] = {
        {"declined at the prompt",
         [](const std::string&) {
             return unexpected(std::string("запуск с правами администратора отменён"));
         },
         "запуск с правами администратора отменён"},
        {"done, but no result", [](const std::string&) { return 0; }, unfinished + "0)"},
        {"failed, but no message",
         [](const std::string& result) {
             (void)os::write_file_atomically(result, "");
             return service::elevated_failed;
         },
         unfinished + "1)"},
        {"done, with a message",
         [](const std::string& result) {
             (void)os::write_file_atomically(result, "Всё хорошо");
             return service::elevated_done;
         },
         unfinished + "0)"},
        {"ended by a crash",
         [](const std::string& result) {
             (void)os::write_file_atomically(result, "");
             return 139;
         },
         unfinished + "139)"},
        {"a message that is not UTF-8",
         [](const std::string& result) {
             (void)os::write_file_atomically(result, "\xFF\xFE");
             return service::elevated_failed;
         },
         unfinished + "1)"},
        {"a result far bigger than any message",
         [](const std::string& result) {
             (void)os::write_file_atomically(result, std::string(1 << 20, 'a'));
             return service::elevated_failed;
         },
         unfinished + "1)"},
        {"a result beside the one asked for",
         [](const std::string& result) {
             (void)os::write_file_atomically(result + ".other", "");
             return service::elevated_done;
         },
         unfinished + "0)"},
    };
    for (const auto& c : cases) {
        auto played = play([&](const std::string&, const std::string& result_file) {
            return c.second(result_file);
        });
        ASSERT_FALSE(played) << c.name;
        EXPECT_EQ(played.error(), c.message) << c.name;
    }
    EXPECT_FALSE(saved());
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)));
}

// Closing the window while the second instance works: it ends its work (it is not ours to stop
// mid-file), and the first instance then saves nothing and starts nothing.
TEST_F(ElevatedPlay, AStopAskedMeanwhileSavesAndStartsNothing) {
    x.write("launcher/game/samp.dll", "client dll");
    std::stop_source stop;
    auto second = second_instance();
    auto played = play(
        [&](const std::string& game_folder, const std::string& result_file) {
            stop.request_stop();
            return second(game_folder, result_file);
        },
        service::FileWork{{}, stop.get_token()});
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), service::stopped_message);
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
    EXPECT_FALSE(saved());
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)));
}

// The second instance reports the usual messages, and the sentence about rights with them.
TEST_F(ElevatedPlay, TheSecondInstanceWritesItsMessage) {
    auto first = os::PrivateFolder::make(), second = os::PrivateFolder::make();
    ASSERT_TRUE(first && second);
    x.make_folder("nogame");
    EXPECT_EQ(service::run_elevated_deploy(x.path("nogame"), os::join(first->path(), "result"),
                                           x.path("launcher")),
              service::elevated_failed);
    EXPECT_EQ(os::read_file(os::join(first->path(), "result"), 1024).value(),
              "В папке нет gta_sa.exe");
    EXPECT_EQ(service::run_elevated_deploy(game(), os::join(second->path(), "result"),
                                           x.path("launcher")),
              service::elevated_done);
    EXPECT_EQ(os::read_file(os::join(second->path(), "result"), 1024).value(), "");
    EXPECT_FALSE(saved()) << "the second instance saves nothing";
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)))
        << "and starts nothing";
}

// Started with the rights by whoever asked, the second instance takes only what a first instance
// passes: otherwise it copies nothing and writes nothing. A result file that is there already is
// not replaced, and the work is then not reported as done.
TEST_F(ElevatedPlay, TheSecondInstanceRefusesWhatNoFirstInstancePasses) {
    x.write("launcher/game/samp.dll", "client dll");
    x.make_folder("valdoro-1");
    x.make_folder("elsewhere");
    const auto before = x.tree();
    const struct Case {
        const char* name;
        std::string game_folder;
        std::string result_file;
    } cases[] = {
        {"a relative game folder", "gta", x.path("valdoro-1/result")},
        {"a result outside a folder of the first instance's", game(), x.path("elsewhere/result")},
        {"a relative result file", game(), "valdoro-1/result"},
        {"a result in a folder only named like one", game(), x.path("valdoro-/result")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service::run_elevated_deploy(c.game_folder, c.result_file, x.path("launcher")),
                  service::elevated_refused)
            << c.name;
#ifndef _WIN32
    // (Wine shows a host's link as a plain folder.)
    std::filesystem::create_directory_symlink(test::fs_path(x.path("elsewhere")),
                                              test::fs_path(x.path("valdoro-linked")));
    EXPECT_EQ(
        service::run_elevated_deploy(game(), x.path("valdoro-linked/result"), x.path("launcher")),
        service::elevated_refused)
        << "a result in a link to another folder";
    std::filesystem::remove(test::fs_path(x.path("valdoro-linked")));
#endif
    EXPECT_FALSE(x.exists("gta/samp.dll"));
    EXPECT_EQ(x.tree(), before);

    auto folder = os::PrivateFolder::make();
    ASSERT_TRUE(folder);
    const auto result = os::join(folder->path(), "result");
    ASSERT_TRUE(os::write_new_file(result, "there before"));
    EXPECT_EQ(service::run_elevated_deploy(game(), result, x.path("launcher")),
              service::elevated_failed);
    EXPECT_EQ(os::read_file(result, 1024).value(), "there before");
}

#ifndef _WIN32
// A result folder named as the first instance names them but not its own, or open to others: a
// program of another user's could read or change the answer there.
TEST_F(ElevatedPlay, TheSecondInstanceWritesOnlyIntoAFolderOfTheCallersOwn) {
    x.write("launcher/game/samp.dll", "client dll");
    auto folder = os::PrivateFolder::make();
    ASSERT_TRUE(folder);
    const auto result = os::join(folder->path(), "result");
    const auto path = test::fs_path(folder->path());
    std::filesystem::permissions(path, std::filesystem::perms(0750));
    EXPECT_EQ(service::run_elevated_deploy(game(), result, x.path("launcher")),
              service::elevated_refused)
        << "open to the group";
    std::filesystem::permissions(path, std::filesystem::perms(0700));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder->path().c_str(), 65534, 65534), 0);
        EXPECT_EQ(service::run_elevated_deploy(game(), result, x.path("launcher")),
                  service::elevated_refused)
            << "another user's";
        ASSERT_EQ(::chown(folder->path().c_str(), 0, 0), 0);
    }
    EXPECT_FALSE(x.exists("gta/samp.dll"));
    EXPECT_FALSE(std::filesystem::exists(path / "result"));
}

// With the rights, a link in the game folder would let the package be written where the player
// may not write, or a file the player may not read be copied as the backup: the second instance
// refuses the work whole, before anything is written, whatever the link is.
TEST_F(ElevatedPlay, TheSecondInstanceRefusesToWorkThroughALink) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("launcher/game/cleo/mod.cs", "mod");
    x.write("gta/samp.dll", "stock");
    x.write("outside/secret.dll", "not the player's");
    x.make_folder("outside/scripts");
    x.write("gta-real/gta_sa.exe", "MZ game");
    x.write("elsewhere/clientupdate/game/samp.dll", "client dll");
    auto link = [&](const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(x.path(target).c_str(), x.path(name).c_str()), 0) << name;
    };
    auto unlink = [&](const std::string& name) {
        std::filesystem::remove(test::fs_path(x.path(name)));
    };
    const struct Case {
        const char* name;
        std::function<void()> make, undo;
        std::string game_folder, launcher;
    } cases[] = {
        {"a folder of the package's that is a link in the game folder",
         [&] { link("outside/scripts", "gta/cleo"); }, [&] { unlink("gta/cleo"); }, game(),
         x.path("launcher")},
        {"a file of the package's that is a link in the game folder",
         [&] {
             unlink("gta/samp.dll");
             link("outside/secret.dll", "gta/samp.dll");
         },
         [&] {
             unlink("gta/samp.dll");
             x.write("gta/samp.dll", "stock");
         },
         game(), x.path("launcher")},
        {"the backup's name a link",
         [&] { link("outside/secret.dll", "gta/samp.dll.valdoro-backup"); },
         [&] { unlink("gta/samp.dll.valdoro-backup"); }, game(), x.path("launcher")},
        {"the game folder a link", [&] { link("gta-real", "gta-linked"); },
         [&] { unlink("gta-linked"); }, x.path("gta-linked"), x.path("launcher")},
        {"the package folder a link",
         [&] {
             std::filesystem::rename(test::fs_path(x.path("launcher/game")),
                                     test::fs_path(x.path("package")));
             link("package", "launcher/game");
         },
         [&] {
             unlink("launcher/game");
             std::filesystem::rename(test::fs_path(x.path("package")),
                                     test::fs_path(x.path("launcher/game")));
         },
         game(), x.path("launcher")},
    };
    for (const auto& c : cases) {
        c.make();
        const auto before = x.tree();
        auto folder = os::PrivateFolder::make();
        ASSERT_TRUE(folder);
        const auto result = os::join(folder->path(), "result");
        EXPECT_EQ(service::run_elevated_deploy(c.game_folder, result, c.launcher),
                  service::elevated_refused)
            << c.name;
        EXPECT_EQ(x.tree(), before) << c.name;
        EXPECT_EQ(x.read("outside/secret.dll"), "not the player's") << c.name;
        EXPECT_FALSE(os::attributes(result)) << c.name;
        c.undo();
    }
    // Without links the same work is done.
    auto folder = os::PrivateFolder::make();
    ASSERT_TRUE(folder);
    EXPECT_EQ(service::run_elevated_deploy(game(), os::join(folder->path(), "result"),
                                           x.path("launcher")),
              service::elevated_done);
    EXPECT_EQ(x.read("gta/cleo/mod.cs"), "mod");
}
#endif

// With User Account Control off, "run as administrator" starts the second instance with the
// player's own rights: it does nothing, and the first says that the rights are not to be had,
// not the same refusal again (which would offer the same retry again).
TEST_F(ElevatedPlay, WithoutTheRightsTheSecondInstanceDoesNothingAndTheFirstSaysWhy) {
    x.write("launcher/game/samp.dll", "client dll");
    const auto before = x.tree();
    auto without_rights = [this](const std::string& game_folder, const std::string& result_file) {
        starts.push_back({game_folder, result_file});
        return Expected<int, std::string>(service::run_elevated_deploy(
            game_folder, result_file, x.path("launcher"), /*has_rights=*/false));
    };
    auto played = play(without_rights);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), "Windows не дала прав администратора (контроль учётных записей "
                              "выключен). Выберите другую папку игры.");
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(x.tree(), before);
    EXPECT_FALSE(saved());
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)));
}

} // namespace
