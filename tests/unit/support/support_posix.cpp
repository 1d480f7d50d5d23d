#include "support/support.h"

#include <cstdlib>
#include <fstream>

namespace test {

std::filesystem::path fs_path(const std::string& native) {
    return native;
}

std::string native_path(const std::filesystem::path& path) {
    return path.native();
}

void set_environment(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

SettingsBase::SettingsBase(const std::optional<std::string>& folder) {
    overrides_.push_back(std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", folder));
    // Without XDG_CONFIG_HOME the base would be ~/.config.
    overrides_.push_back(std::make_unique<ScopedEnvironment>("HOME", std::nullopt));
}

void install_game_stub(const std::string& game_folder, const std::string& record_file) {
    std::ofstream(fs_path(game_folder) / "samp.exe", std::ios::binary) << "MZ stand-in";
    // Wine gets samp.exe and the game's arguments; the stand-in writes the working folder and
    // that command line, NUL-separated, then renames the record into place.
    auto runner = fs_path(game_folder).parent_path() / "wine-stand-in.sh";
    std::ofstream(runner, std::ios::binary)
        << "#!/bin/sh\n"
           "record='"
        << record_file
        << "'\n"
           "{ pwd -P | tr -d '\\n'; printf '\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; "
           "}"
           " > \"$record.part\" && mv \"$record.part\" \"$record\"\n";
    std::filesystem::permissions(runner, std::filesystem::perms::owner_all);
    set_environment("VALDORO_WINE", runner.string());
}

} // namespace test
