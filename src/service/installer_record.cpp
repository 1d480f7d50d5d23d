#include "service/installer_record.h"

#include "os/os.h"

namespace service {

std::optional<std::string> installer_game_folder() {
    auto game = os::user_registry_path("Software\\SAMP", "gta_sa_exe");
    if (!game) return std::nullopt;
    auto folder = os::parent(*game);
    if (!folder) return std::nullopt;
    return os::folder_text(*folder);
}

} // namespace service
