// The Win32 back end where Windows differs: UTF-16 names, error texts, the environment, links,
// read-only files and files held open by someone else.
#include "os/accounts_win32.h"
#include "os/os.h"
#include "os/text.h"
#include "service/settings.h"
#include "support/support.h"
#include "support/support_win32.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::wstring wide(const std::string& native) {
    return test::fs_path(native).native();
}

void set_read_only(const std::string& path, bool read_only) {
    auto attributes = ::GetFileAttributesW(wide(path).c_str());
    ::SetFileAttributesW(wide(path).c_str(), read_only ? attributes | FILE_ATTRIBUTE_READONLY
                                                       : attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool is_read_only(const std::string& path) {
    return ::GetFileAttributesW(wide(path).c_str()) & FILE_ATTRIBUTE_READONLY;
}

std::vector<std::string> listed(const std::string& folder) {
    std::vector<std::string> names;
    auto listing = os::list_folder(folder);
    EXPECT_TRUE(listing) << folder;
    if (!listing) return names;
    for (auto name = listing->next(); name && *name; name = listing->next())
        names.push_back(**name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OsWin32, ErrorTextIsTheSystemTextWithTheCode) {
    // The last code has no message: it still gets a text of its own, and the code.
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS,
                       ERROR_SHARING_VIOLATION, ERROR_BAD_EXE_FORMAT, 0x2BADC0DEL}) {
        const auto text = os::error_text(os::Error{static_cast<int>(code)});
        const auto suffix = " (os error " + std::to_string(code) + ")";
        ASSERT_TRUE(text.ends_with(suffix)) << text;
        const auto message = text.substr(0, text.size() - suffix.size());
        ASSERT_FALSE(message.empty()) << code;
        EXPECT_EQ(message.find_last_not_of(" \r\n"), message.size() - 1) << text;
        EXPECT_TRUE(os::is_valid_utf8(text)) << text;
    }
}

TEST(OsWin32, NamesRoundTripThroughListingAndJoining) {
    test::TempFolder x;
    const std::vector<std::string> names = {"a.txt", "with blank", "папка", "日本語.dat",
                                            "\xF0\x9F\x8E\xAE.asi"};
    for (const auto& name : names)
        x.write(name == "папка" ? name + "/inner" : name, name);
    EXPECT_EQ(listed(x.root()), (std::vector<std::string>{"a.txt", "with blank", "папка",
                                                          "日本語.dat", "\xF0\x9F\x8E\xAE.asi"}));
    for (const auto& name : names) {
        auto entry = os::attributes(os::join(x.root(), name));
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->kind, name == "папка" ? os::EntryKind::folder : os::EntryKind::file);
        EXPECT_EQ(os::folder_text(name), name);
    }
    EXPECT_EQ(listed(x.path("папка")), std::vector<std::string>{"inner"});
}

TEST(OsWin32, ListingAnEmptyFolderGivesNothingAndAMissingOneFails) {
    test::TempFolder x;
    x.make_folder("empty");
    EXPECT_TRUE(listed(x.path("empty")).empty());
    auto missing = os::list_folder(x.path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ERROR_PATH_NOT_FOUND);
    test::MappedDrive drive(x.path("empty"));
    EXPECT_TRUE(listed(drive.root()).empty()) << "a drive root";
}

TEST(OsWin32, AttributesFollowLinks) {
    test::TempFolder x;
    x.write("real/file.txt", "12345");
    x.make_folder("real/folder");
    x.make_folder("links");
    test::make_link("../real/file.txt", x.path("links/file"));
    test::make_link("../real/folder", x.path("links/folder"));
    test::make_link("../real/nowhere", x.path("links/broken"));

    auto file = os::attributes(x.path("links/file"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, os::EntryKind::file);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(file->id, os::attributes(x.path("real/file.txt"))->id);
    auto folder = os::attributes(x.path("links/folder"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->kind, os::EntryKind::folder);
    EXPECT_EQ(folder->id, os::attributes(x.path("real/folder"))->id);
    EXPECT_NE(folder->id, file->id);
    EXPECT_EQ(os::attributes(x.path("links/broken")), std::nullopt);
}

TEST(OsWin32, CreatesMissingParentsWithEitherSeparator) {
    test::TempFolder x;
    const auto mixed = x.root() + "\\a/b\\c/";
    EXPECT_TRUE(os::create_folders(mixed));
    EXPECT_TRUE(os::create_folders(mixed));
    EXPECT_TRUE(os::is_folder(x.path("a/b/c")));
    x.write("file", "");
    auto blocked = os::create_folders(x.path("file/d"));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, ERROR_ALREADY_EXISTS);
}

TEST(OsWin32, ReadsAtMostTheLimit) {
    test::TempFolder x;
    x.write("file", "abcdef");
    EXPECT_EQ(os::read_file(x.path("file"), 3).value(), "abc");
    EXPECT_EQ(os::read_file(x.path("file"), 100).value(), "abcdef");
    EXPECT_EQ(os::read_file(x.path("missing"), 100).error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(os::read_file(x.root(), 100)) << "a folder is no file";
}

TEST(OsWin32, ReadOnlyFiles) {
    test::TempFolder x;
    x.write("source", "content");
    set_read_only(x.path("source"), true);
    ASSERT_TRUE(os::copy_file_atomically(x.path("source"), x.path("copy")));
    EXPECT_EQ(x.read("copy"), "content");
    EXPECT_TRUE(is_read_only(x.path("copy"))) << "the copy takes the source's attributes";

    x.write("other", "other content");
    auto replaced = os::copy_file_atomically(x.path("other"), x.path("copy"));
    ASSERT_FALSE(replaced) << "a read-only file is not replaced";
    EXPECT_EQ(replaced.error().code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(x.read("copy"), "content");
    EXPECT_EQ(x.tree(), (std::vector<std::string>{"copy", "other", "source"}));
    set_read_only(x.path("source"), false);
    set_read_only(x.path("copy"), false);
}

TEST(OsWin32, SweepsLeftoversButNotAFileBeingWritten) {
    test::TempFolder x;
    x.write("a.dll.valdoro-tmp-10-2", "abandoned");
    x.write("b.dll.valdoro-tmp-11-0", "being written");
    x.write("c.dll.valdoro-tmp", "not ours");
    set_read_only(x.path("a.dll.valdoro-tmp-10-2"), true);
    HANDLE writer = ::CreateFileW(wide(x.path("b.dll.valdoro-tmp-11-0")).c_str(), GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    os::sweep_leftovers(x.root());
    ::CloseHandle(writer);
    EXPECT_EQ(x.tree(), (std::vector<std::string>{"b.dll.valdoro-tmp-11-0", "c.dll.valdoro-tmp"}));
}

TEST(OsWin32, WritingOverAFileThatCannotBeReplacedKeepsItAndLeavesNoTemporaryFile) {
    test::TempFolder x;
    x.write("read-only.json", "old");
    set_read_only(x.path("read-only.json"), true);
    x.write("held.json", "old");
    HANDLE held = ::CreateFileW(wide(x.path("held.json")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    for (const auto* name : {"read-only.json", "held.json"}) {
        EXPECT_FALSE(os::write_file_atomically(x.path(name), "new")) << name;
        EXPECT_EQ(x.read(name), "old") << name;
    }
    ::CloseHandle(held);
    EXPECT_TRUE(os::write_file_atomically(x.path("held.json"), "new"));
    EXPECT_EQ(x.read("held.json"), "new");
    EXPECT_EQ(x.tree(), (std::vector<std::string>{"held.json", "read-only.json"}));
    set_read_only(x.path("read-only.json"), false);
}

TEST(OsWin32, EnvironmentIsReadAsUnicodeText) {
    const std::string long_value(3000, 'v');
    struct Case {
        std::optional<std::string> value, read;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", ""},
        {R"(C:\Users\Игрок\AppData\Roaming)", R"(C:\Users\Игрок\AppData\Roaming)"},
        {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
        {long_value, long_value},
        {"C:\\\xED\xA0\x80", std::nullopt}, // an unpaired surrogate is no Unicode text
    };
    for (const auto& c : cases) {
        test::ScopedEnvironment appdata("APPDATA", c.value);
        EXPECT_EQ(os::environment("APPDATA"), c.read) << c.value.value_or("(unset)");
        EXPECT_EQ(os::settings_base(), c.read) << c.value.value_or("(unset)");
    }
}

TEST(OsWin32, AnEmptyAppdataPutsTheSettingsInTheCurrentFolder) {
    test::TempFolder x;
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(test::fs_path(x.root()));
    {
        test::ScopedEnvironment appdata("APPDATA", "");
        EXPECT_EQ(service::settings_path(), "Valdoro\\launcher.json");
        service::save_game_path(R"(C:\Games\GTA)");
        EXPECT_EQ(service::load_game_path(), R"(C:\Games\GTA)");
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(x.read("Valdoro/launcher.json"), R"({"gamePath":"C:\\Games\\GTA"})");
}

TEST(OsWin32, ExecutablePathIsThisTest) {
    auto path = os::executable_path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->ends_with("\\win32_os_test.exe")) << *path;
    EXPECT_TRUE(os::is_file(*path));
}

} // namespace

namespace {

// A target that is a symbolic link made on Windows stays a link, and the file it leads to gets the
// new content, as on Linux. Wine 8 makes the link on the host, where Windows programs see the file
// it leads to instead, so there the test says so and is skipped.
TEST(OsWin32, ATargetThatIsASymbolicLinkStaysALink) {
    test::TempFolder x;
    x.write("mods/mod.asi", "old");
    const bool made =
        ::CreateSymbolicLinkW(wide(x.path("mod.asi")).c_str(), wide(x.path("mods/mod.asi")).c_str(),
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Wine makes a link of the host's, which then looks like the file it leads to.
    if (!made || !os::is_link(x.path("mod.asi")))
        GTEST_SKIP() << "no symbolic link that Windows programs see as one can be made here";
    ASSERT_TRUE(os::write_file_atomically(x.path("mod.asi"), "new"));
    EXPECT_TRUE(os::is_link(x.path("mod.asi")));
    EXPECT_EQ(x.read("mods/mod.asi"), "new");
}

// Only a start elevated as someone else than the player at the desktop is told apart: given an
// administrator's credentials, or Administrator Protection's own account. What the system does
// not name refuses nothing.
TEST(OsWin32, AnElevatedRunAsAnotherAccountIsToldApart) {
    struct Case {
        const char* name;
        os::win32::RunningAccounts accounts;
        bool another;
    } cases[] = {
        {"elevated, the desktop's own account", {true, {"PC", "Игрок"}, {"pc", "иГРОК"}}, false},
        {"elevated through an administrator's credentials",
         {true, {"PC", "Admin"}, {"PC", "Игрок"}},
         true},
        {"Administrator Protection's own account",
         {true, {"PC", "ADMIN_Игрок"}, {"PC", "Игрок"}},
         true},
        {"the same name in another domain", {true, {"CORP", "ivan"}, {"PC", "ivan"}}, true},
        {"a domain only one side names", {true, {"PC", "ivan"}, {"", "ivan"}}, false},
        {"not elevated, another account", {false, {"PC", "Admin"}, {"PC", "Игрок"}}, false},
        {"the desktop's account unknown", {true, {"PC", "Admin"}, {}}, false},
        {"this process's account unknown", {true, {}, {"PC", "Игрок"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::win32::is_elevated_as_another_account(c.accounts), c.another) << c.name;
    EXPECT_EQ(os::win32::account_text({"PC", "Admin"}), "PC\\Admin");
    EXPECT_EQ(os::win32::account_text({"", "Admin"}), "Admin");
}

// Wine runs everything as one account, elevated: the system's reading names it on both sides,
// and the launcher starts.
TEST(OsWin32, TheSystemNamesThisProcessAndTheDesktop) {
    const auto accounts = os::win32::running_accounts();
    EXPECT_FALSE(accounts.process.user.empty());
    EXPECT_FALSE(accounts.desktop.user.empty());
    EXPECT_FALSE(os::win32::is_elevated_as_another_account(accounts))
        << os::win32::account_text(accounts.process) << " at "
        << os::win32::account_text(accounts.desktop) << "'s desktop";
}

} // namespace
