// The launcher service on Windows paths: names outside ASCII, forward slashes kept as given,
// drive roots, links made on the host, and targets that Windows will not let us replace.
#include "os/os.h"
#include "service/deploy.h"
#include "service/elevated_deploy.h"
#include "service/game_folder.h"
#include "service/package.h"
#include "service/settings.h"
#include "support/deploy_world.h"
#include "support/support.h"
#include "support/support_win32.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace {

// Reads the current attributes first and changes only the read-only bit, so that hidden, archive
// and other attributes of the file stay as they were.
void set_read_only(const std::string& path, bool read_only) {
    const auto name = test::fs_path(path).native();
    auto attributes = ::GetFileAttributesW(name.c_str());
    ::SetFileAttributesW(name.c_str(), read_only ? attributes | FILE_ATTRIBUTE_READONLY
                                                 : attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Plays the part of a dialog in which the user picked this folder. The lambda holds its own copy
// of the name, so it may outlive the argument, and the optional it returns is always filled: a
// cancelled dialog cannot be expressed with it.
service::FolderDialog choosing(const std::string& folder) {
    return [folder] { return std::optional<std::string>(folder); };
}

// Takes the path by value, so the caller's string keeps its backslashes and both spellings of one
// folder can be compared.
std::string with_forward_slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// HKEY_CURRENT_USER\Software\SAMP's gta_sa_exe, written as the client's installer writes it,
// for the lifetime of the object.
class InstallerRecord {
public:
    // Takes the type and the raw bytes separately, so a test can record a number as well as text.
    // The key belongs to the whole user account and is opened if it exists already, so two objects
    // must not live at the same time: the first one destroyed would remove the record of the
    // other.
    InstallerRecord(DWORD type, const void* data, DWORD size) {
        HKEY key;
        EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\SAMP", 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(
            ::RegSetValueExW(key, L"gta_sa_exe", 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    // A string value: the text with its terminating NUL.
    InstallerRecord(DWORD type, const std::string& text)
        : InstallerRecord(
              type, test::fs_path(text).c_str(),
              static_cast<DWORD>((test::fs_path(text).native().size() + 1) * sizeof(wchar_t))) {}
    // A copy would delete the key in its own destructor while the first object still relies on it.
    InstallerRecord(const InstallerRecord&) = delete;
    InstallerRecord& operator=(const InstallerRecord&) = delete;
    // Removes the whole key and not just the value, so that a later test starts without any
    // record.
    ~InstallerRecord() { ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\SAMP"); }
};

using ServiceOnWindows = test::DeployWorld;

// The names cover Cyrillic, Japanese and a character beyond the BMP, in the package as well as in
// the game folder, and each must survive the copy, the saved setting and the launch.
TEST_F(ServiceOnWindows, NamesOutsideAsciiAreCopiedSavedAndShown) {
    x.write("launcher/game/модели/машина.dff", "car");
    x.write("launcher/game/日本.txt", "text");
    // Four UTF-8 bytes for U+1F3AE, which becomes two UTF-16 units in a Windows file name.
    x.write("launcher/game/\xF0\x9F\x8E\xAE.asi", "mod");
    x.write("Игры/GTA San Andreas/gta_sa.exe", "MZ game");
    const auto game = x.path("Игры/GTA San Andreas");
    test::install_game_stub(game, record());

    ASSERT_TRUE(deploy(game));
    EXPECT_EQ(x.read("Игры/GTA San Andreas/модели/машина.dff"), "car");
    EXPECT_EQ(x.read("Игры/GTA San Andreas/日本.txt"), "text");
    EXPECT_EQ(x.read("Игры/GTA San Andreas/\xF0\x9F\x8E\xAE.asi"), "mod");
    EXPECT_EQ(service::load_game_path(), game);
    EXPECT_TRUE(test::wait_for_launch(record()));

    // The package now has a folder where the game has a plain file of the same name, so creating
    // the folder fails with ERROR_ALREADY_EXISTS. The message names the top-level entry "модели"
    // and not the nested folder that failed.
    x.write("launcher/game/модели/новая/файл.txt", "new");
    x.write("Игры/GTA San Andreas/модели/новая", "a file where a folder must go");
    auto failed = deploy(game);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "копирование \"модели\": " + os::error_text(os::Error{ERROR_ALREADY_EXISTS}));
}

TEST_F(ServiceOnWindows, ForwardSlashesAreKeptAsGiven) {
    const auto forward = with_forward_slashes(game());
    x.write("launcher/game/data/file.txt", "data");
    // Picking also saves: the path read back on the next line was stored by this call alone, in
    // the spelling the dialog gave.
    ASSERT_TRUE(service::pick_game(choosing(forward)));
    EXPECT_EQ(service::load_game_path(), forward);
    EXPECT_EQ(service::find_game(x.path("launcher")), forward);
    ASSERT_TRUE(deploy(forward));
    EXPECT_EQ(x.read("gta/data/file.txt"), "data");
    EXPECT_EQ(service::load_game_path(), forward);
    auto launched = test::wait_for_launch(record());
    ASSERT_TRUE(launched);
    // Only the joining separator is a backslash. A folder given as C:/x/gta is launched as
    // C:/x/gta\samp.exe, so the slashes already present are not rewritten.
    EXPECT_EQ(launched->command.at(0), forward + "\\samp.exe");
}

// The launcher runs two levels below the test root, while the game copy lies in a sibling of the
// launcher's own folder. The search therefore has to climb from bin to the folder that holds
// clientupdate/game and look for the copy beside it.
TEST_F(ServiceOnWindows, TheShippedGameCopyIsFoundAboveTheLauncher) {
    x.make_folder("Valdoro Лаунчер/bin");
    x.make_folder("clientupdate/game");
    x.write("clearclientgtasa/GTA San Andreas/gta_sa.exe", "MZ");
    EXPECT_EQ(service::find_game(x.path("Valdoro Лаунчер/bin")),
              x.root() + "\\clearclientgtasa\\GTA San Andreas");
}

TEST_F(ServiceOnWindows, TheInstallersRecordIsFoundWhenNothingComesBeforeIt) {
    x.write("Игры/GTA San Andreas/gta_sa.exe", "MZ");
    x.make_folder("Игры/empty");
    const auto recorded = x.path("Игры/GTA San Andreas");
    // Gives the expandable case a variable to expand. With it, %VALDORO_GAMES%\GTA San Andreas
    // names the same folder as the plain string.
    test::ScopedEnvironment games("VALDORO_GAMES", x.path("Игры"));
    const struct {
        const char* what;
        DWORD type;
        std::string path;
        std::optional<std::string> found;
    } cases[] = {
        {"a string", REG_SZ, recorded + "\\gta_sa.exe", recorded},
        {"an expandable string, expanded", REG_EXPAND_SZ,
         "%VALDORO_GAMES%\\GTA San Andreas\\gta_sa.exe", recorded},
        {"a list of strings", REG_MULTI_SZ, recorded + "\\gta_sa.exe", std::nullopt},
        {"a folder without the game", REG_SZ, x.path("Игры/empty/gta_sa.exe"), std::nullopt},
        {"a path relative to the current folder", REG_SZ, "Игры\\GTA San Andreas\\gta_sa.exe",
         std::nullopt},
    };
    // The current folder is moved to the test root so that the relative path in the last case
    // really leads to gta_sa.exe. Getting nothing then shows that relative records are refused,
    // and not merely that the file was missing.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(test::fs_path(x.root()));
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so each record is gone before the next one is written.
        InstallerRecord record(c.type, c.path);
        EXPECT_EQ(service::find_game(x.path("launcher")), c.found) << c.what;
    }
    // Needs the raw constructor, as the value is four bytes and not text.
    const DWORD number = 1;
    InstallerRecord record(REG_DWORD, &number, sizeof number);
    EXPECT_EQ(service::find_game(x.path("launcher")), std::nullopt) << "a number";
    // Restored before the fixture cleans up, because Windows does not remove a folder that is the
    // current folder of a process.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(x.exists("config")) << "what was found is not saved";
}

// The sources are added from the weakest to the strongest and none is taken away. Each new answer
// therefore shows that the newer source wins over those still present: first the record, then the
// shipped copy, then the saved folder.
TEST_F(ServiceOnWindows, TheInstallersRecordComesAfterTheSavedFolderAndTheShippedCopy) {
    x.write("recorded/gta_sa.exe", "MZ");
    InstallerRecord record(REG_SZ, x.path("recorded/gta_sa.exe"));
    x.make_folder("Valdoro/bin");
    x.make_folder("clientupdate/game");
    EXPECT_EQ(service::find_game(x.path("Valdoro/bin")), x.path("recorded"));
    x.write("clearclientgtasa/GTA San Andreas/gta_sa.exe", "MZ");
    EXPECT_EQ(service::find_game(x.path("Valdoro/bin")),
              x.path("clearclientgtasa/GTA San Andreas"));
    service::save_game_path(game());
    EXPECT_EQ(service::find_game(x.path("Valdoro/bin")), game());
}

TEST_F(ServiceOnWindows, APickedNameThatIsNoUnicodeTextIsNoGameFolder) {
    // The dialog gave back a folder whose name holds an unpaired surrogate; its text has U+FFFD
    // in that place and names no folder that exists.
    service::save_game_path(game());
    // The three bytes are U+D800 written in the manner of UTF-8. They follow the name of the real
    // game folder, so code that silently dropped them would accept the pick.
    auto picked = service::pick_game(choosing(x.path("gta") + "\xED\xA0\x80"));
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), "В выбранной папке нет gta_sa.exe");
    // A refused pick leaves the folder saved earlier in place.
    EXPECT_EQ(service::load_game_path(), game());
}

// A drive root is the one folder whose path ends in a backslash, so names are joined to it without
// another: root + "samp.exe" here, against "\\samp.exe" after an ordinary folder.
TEST_F(ServiceOnWindows, ADriveRootWorksWithItsTrailingBackslash) {
    x.make_folder("drive/tools/launcher");
    x.write("drive/gta_sa.exe", "MZ");
    test::install_game_stub(x.path("drive"), record());
    test::MappedDrive drive(x.path("drive"));
    const auto root = drive.root();
    const auto launcher = root + "tools\\launcher";

    // No clientupdate/game exists yet, so the climb reaches the root. The parent of a root is the
    // root itself, and a loop that did not check for that would not end.
    EXPECT_EQ(service::find_package_root(launcher), std::nullopt) << "the walk ends at the root";
    EXPECT_EQ(service::resolve_package_dir(launcher), std::nullopt);
    x.write("drive/clientupdate/game/samp.dll", "client dll");
    EXPECT_EQ(service::find_package_root(launcher), root);
    EXPECT_EQ(service::resolve_package_dir(launcher), root + "clientupdate\\game");

    auto picked = service::pick_game(choosing(root));
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, root);
    EXPECT_EQ(service::load_game_path(), root);
    // Package and game share the root here: the files come from clientupdate\game on the drive and
    // land directly in its top folder.
    ASSERT_TRUE(service::deploy_and_launch(root, launcher));
    EXPECT_EQ(x.read("drive/samp.dll"), "client dll");
    auto launched = test::wait_for_launch(record());
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->command.at(0), root + "samp.exe");
    EXPECT_EQ(launched->working_folder, root);
}

// Any user may make C:\clientupdate\game: a play takes a package root at a drive's root, as the
// search finds it, but the instance with administrator rights refuses it and writes nothing. A
// root below the drive's root stays accepted.
TEST_F(ServiceOnWindows, TheElevatedInstanceRefusesAPackageRootAtADrivesRoot) {
    x.write("drive/tools/launcher/launcher.exe", "MZ");
    x.write("drive/clientupdate/game/samp.dll", "client dll");
    test::MappedDrive drive(x.path("drive"));
    const auto launcher = drive.root() + "tools\\launcher";
    auto answer = os::PrivateFolder::make();
    ASSERT_TRUE(answer);
    const auto result = os::join(answer->path(), "result");
    EXPECT_EQ(service::run_elevated_deploy(game(), result, launcher), service::elevated_refused);
    EXPECT_FALSE(x.exists("gta/samp.dll"));
    EXPECT_FALSE(os::attributes(result));

    x.write("drive/tools/clientupdate/game/samp.dll", "client dll from below the root");
    EXPECT_EQ(service::run_elevated_deploy(game(), result, launcher), service::elevated_done);
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll from below the root");
}

TEST_F(ServiceOnWindows, LinksCountAsWhatTheyPointTo) {
    x.write("real/gta_sa.exe", "MZ");
    x.make_folder("linked");
    // A relative link target counts from the folder that holds the link, so this leads from linked
    // up to real/gta_sa.exe.
    test::make_link("../real/gta_sa.exe", x.path("linked/gta_sa.exe"));
    x.make_folder("broken");
    test::make_link("../nowhere/gta_sa.exe", x.path("broken/gta_sa.exe"));
    EXPECT_TRUE(service::is_game_folder(x.path("linked")));
    // The link itself is there but its target is not, so the check has to follow the link and not
    // just find the name.
    EXPECT_FALSE(service::is_game_folder(x.path("broken")));

    x.make_folder("other/clientupdate/game");
    x.make_folder("l1");
    test::make_link("../other/clientupdate/game", x.path("l1/game"));
    // The answer is the path through the link, not the folder it resolves to.
    EXPECT_EQ(service::resolve_package_dir(x.path("l1")), x.path("l1/game"));
    x.make_folder("l2");
    test::make_link("../nowhere", x.path("l2/game"));
    EXPECT_EQ(service::resolve_package_dir(x.path("l2")), std::nullopt);
}

TEST_F(ServiceOnWindows, ALinkedFolderIsCopiedAndALinkBackUpTheTreeIsRefused) {
    x.write("launcher/game/models/car.dff", "car");
    test::make_link("models", x.path("launcher/game/models-again"));
    ASSERT_TRUE(deploy(game()));
    // The link arrives with the contents of its target: the file can be read under the link's name
    // in the game folder.
    EXPECT_EQ(x.read("gta/models-again/car.dff"), "car");

    // From inside models, ".." is launcher/game itself. Following it would copy
    // models/package/models/package and so on without end.
    test::make_link("..", x.path("launcher/game/models/package"));
    auto result = deploy(game());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().ends_with(": папка копируется сама в себя")) << result.error();
}

// A read-only target stays as it is, and the play fails naming it: the game would start with the
// old file.
TEST_F(ServiceOnWindows, AReadOnlyTargetStaysAndFailsThePlayNamingIt) {
    x.write("launcher/game/data/samp.asi", "client file, longer than the old one");
    x.write("gta/data/samp.asi", "old");
    set_read_only(x.path("gta/data/samp.asi"), true);
    auto result = deploy(game());
    set_read_only(x.path("gta/data/samp.asi"), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "файл \"data/samp.asi\" помечен «только для чтения». Снимите эту "
                              "отметку и нажмите «Играть» снова.");
    EXPECT_EQ(x.read("gta/data/samp.asi"), "old");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A target another program holds open (the running game, an antivirus): let go within five
// seconds, it is replaced; held longer, the play fails saying so, and the file stays as it was.
// The package's file is read-only itself, so the temporary that cannot be renamed is read-only
// too, and must still go.
TEST_F(ServiceOnWindows, ATargetHeldByAnotherProgramIsWaitedForThenTold) {
    x.write("launcher/game/held.asi", "client file, longer than the old one");
    set_read_only(x.path("launcher/game/held.asi"), true);
    for (const auto held_for : {std::chrono::milliseconds(1500), std::chrono::milliseconds(9000)}) {
        x.write("gta/held.asi", "old");
        HANDLE held = ::CreateFileW(test::fs_path(x.path("gta/held.asi")).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread letting_go([&] {
            std::this_thread::sleep_for(held_for);
            ::CloseHandle(held);
        });
        auto result = deploy(game());
        letting_go.join();
        if (held_for < std::chrono::seconds(5)) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(x.read("gta/held.asi"), "client file, longer than the old one");
            EXPECT_TRUE(::GetFileAttributesW(test::fs_path(x.path("gta/held.asi")).c_str()) &
                        FILE_ATTRIBUTE_READONLY)
                << "the package's read-only attribute comes along";
            set_read_only(x.path("gta/held.asi"), false);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "файл \"held.asi\" занят другой программой — возможно, игра "
                                      "уже запущена. Закройте её и нажмите «Играть» снова.");
            EXPECT_EQ(x.read("gta/held.asi"), "old");
        }
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
    set_read_only(x.path("launcher/game/held.asi"), false);
}

} // namespace
