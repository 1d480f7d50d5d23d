#include "service/settings.h"

#include "os/os.h"
#include "os/text.h"
#include "service/json_member.h"

#include <nlohmann/json.hpp>

namespace service {
namespace {

// Far more than any folder path needs. A bigger file is not ours, and reading it whole could
// exhaust memory, so it reads as no saved folder like any other unusable file.
constexpr std::size_t settings_size_limit = 1 << 20;

} // namespace

std::optional<std::string> settings_path() {
    auto base = os::settings_base();
    if (!base) return std::nullopt;
    return os::join(os::join(*base, "Valdoro"), "launcher.json");
}

std::optional<std::string> parse_game_path(std::string_view bytes) {
    if (!os::is_valid_utf8(bytes)) return std::nullopt;
    return json_string_member(bytes, "gamePath");
}

std::optional<std::string> load_game_path() {
    auto path = settings_path();
    if (!path) return std::nullopt;
    auto bytes = os::read_file(*path, settings_size_limit + 1);
    if (!bytes || bytes->size() > settings_size_limit) return std::nullopt;
    return parse_game_path(*bytes);
}

std::string settings_content(const std::string& folder) {
    return nlohmann::json{{"gamePath", folder}}.dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace);
}

void save_game_path(const std::string& folder) {
    auto path = settings_path();
    if (!path) return;
    if (auto folder_of_file = os::parent(*path)) {
        (void)os::create_folders(*folder_of_file);
        os::sweep_leftovers(*folder_of_file);
    }
    (void)os::write_file_atomically(*path, settings_content(folder));
}

} // namespace service
