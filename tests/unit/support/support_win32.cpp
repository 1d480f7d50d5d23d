#include "support/support_win32.h"

#include "os/os.h"
#include "os/text.h"
#include "support/support.h"

#include <cctype>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace test {
namespace {

std::wstring wide(std::string_view native) {
    auto text = os::utf16_from_wtf8(native);
    return {text.begin(), text.end()};
}

// Waits until `done` holds; false when it did not within ten seconds.
template <class Done> bool wait_until(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool exists(const std::string& path) {
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts a shell script on the Unix host, in `folder`. Wine starts Unix programs through
// CreateProcessW but gives no handle to wait on, so callers watch for the script's effect. The
// script's arguments travel in the environment, where no command-line quoting can change them.
void start_host_script(const std::string& script, const std::string& folder,
                       std::initializer_list<std::pair<const char*, std::string>> arguments) {
    for (const auto& [name, value] : arguments)
        set_environment(name, value);
    std::wstring command = L"sh -c \"" + wide(script) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, wide(folder).c_str(), &startup, &process))
        << "error " << ::GetLastError();
    if (process.hThread) ::CloseHandle(process.hThread);
    if (process.hProcess) ::CloseHandle(process.hProcess);
}

// Wine keeps its drives as links named "x:" in the prefix's dosdevices folder.
const std::string dosdevices = R"(\"${WINEPREFIX:-$HOME/.wine}/dosdevices/$VALDORO_DRIVE:\")";

std::string lower_case(char letter) {
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

} // namespace

std::filesystem::path fs_path(const std::string& native) {
    return wide(native);
}

std::string native_path(const std::filesystem::path& path) {
    const auto& text = path.native();
    return os::wtf8_from_utf16({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

void set_environment(const char* name, const std::optional<std::string>& value) {
    ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

SettingsBase::SettingsBase(const std::optional<std::string>& folder) {
    overrides_.push_back(std::make_unique<ScopedEnvironment>("APPDATA", folder));
}

void install_game_stub(const std::string& game_folder, const std::string& record_file) {
    // The stand-in is built beside the tests.
    auto tests = os::parent(os::executable_path().value()).value();
    std::filesystem::copy_file(fs_path(os::join(tests, VALDORO_GAME_STUB)),
                               fs_path(os::join(game_folder, "samp.exe")),
                               std::filesystem::copy_options::overwrite_existing);
    // The launcher hands its environment to the game unchanged, so the record's name gets there.
    set_environment("VALDORO_TEST_LAUNCH_RECORD", record_file);
}

void make_link(const std::string& target, const std::string& link) {
    const auto path = fs_path(link);
    const auto folder = native_path(path.parent_path());
    const auto name = native_path(path.filename());
    start_host_script(R"(ln -s \"$VALDORO_LINK_TARGET\" \"$VALDORO_LINK_NAME\" && )"
                      R"(: > \"$VALDORO_LINK_NAME.made\")",
                      folder, {{"VALDORO_LINK_TARGET", target}, {"VALDORO_LINK_NAME", name}});
    // A broken link is invisible from the Windows side, so the script leaves a mark when done.
    const auto made = os::join(folder, name + ".made");
    ASSERT_TRUE(wait_until([&] { return exists(made); })) << link;
    ::DeleteFileW(wide(made).c_str());
}

MappedDrive::MappedDrive(const std::string& folder) : letter_('Q') {
    DWORD used = ::GetLogicalDrives();
    while (letter_ < 'Y' && (used & (1u << (letter_ - 'A'))))
        ++letter_;
    start_host_script(R"(ln -sfn \"$PWD\" )" + dosdevices, folder,
                      {{"VALDORO_DRIVE", lower_case(letter_)}});
    EXPECT_TRUE(wait_until([&] { return exists(root()); })) << root();
}

MappedDrive::~MappedDrive() {
    start_host_script("rm -f " + dosdevices, "C:\\", {{"VALDORO_DRIVE", lower_case(letter_)}});
    EXPECT_TRUE(wait_until([&] { return !exists(root()); })) << root();
}

} // namespace test
