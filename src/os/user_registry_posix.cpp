// Outside Windows the user's Windows is the Wine prefix that the game is started in, so its
// registry and its drives are read from the prefix's folder.
#include "os/drive_path.h"
#include "os/os.h"
#include "os/text.h"
#include "os/wine_registry.h"

#include <cstdlib>
#include <memory>

namespace os {
namespace {

// Wine's own rule: WINEPREFIX, which Wine refuses unless it is a full path, else ~/.wine.
std::optional<std::string> wine_prefix() {
    if (const char* prefix = std::getenv("WINEPREFIX")) {
        if (prefix[0] != '/') return std::nullopt;
        return std::string(prefix);
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    return join(home, ".wine");
}

// Each drive is a link named like "c:" in the prefix's dosdevices folder ("c:" to "../drive_c",
// "z:" to "/"); the drive's folder is where that link leads.
std::optional<std::string> drive_folder(const std::string& prefix, const std::string& drive) {
    std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(join(join(prefix, "dosdevices"), drive).c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

} // namespace

std::optional<std::string> user_registry_path(std::string_view key, std::string_view name) {
    auto prefix = wine_prefix();
    if (!prefix) return std::nullopt;
    auto file = read_file(join(*prefix, "user.reg"), wine_registry_read_limit);
    if (!file) return std::nullopt;
    auto value = wine_registry_string(*file, key, name);
    if (!value || (value->kind == RegistryStringKind::expandable &&
                   value->text.find('%') != std::string::npos))
        return std::nullopt;
    // Wine names host files in UTF-8; a name that is no Unicode text names no file.
    auto path = split_drive_path(utf8_from_wtf8(value->text));
    if (!path) return std::nullopt;
    auto folder = drive_folder(*prefix, path->drive);
    if (!folder) return std::nullopt;
    return path->rest.empty() ? *folder : join(*folder, path->rest);
}

} // namespace os
