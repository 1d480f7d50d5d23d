#include "service/game_folder.h"

#include "os/os.h"
#include "service/installer_record.h"
#include "service/package.h"
#include "service/settings.h"

namespace service {

bool is_game_folder(const std::string& folder) {
    return os::is_file(os::join(folder, "gta_sa.exe"));
}

namespace {

std::optional<std::string> shipped_game(const std::optional<std::string>& launcher_folder) {
    auto root = find_package_root(launcher_folder);
    if (!root) return std::nullopt;
    auto shipped = os::join(os::join(*root, "clearclientgtasa"), "GTA San Andreas");
    if (!is_game_folder(shipped)) return std::nullopt;
    return os::folder_text(shipped);
}

} // namespace

std::optional<std::string> find_game(const std::optional<std::string>& launcher_folder) {
    if (auto saved = load_game_path(); saved && is_game_folder(*saved)) return saved;
    if (auto shipped = shipped_game(launcher_folder)) return shipped;
    if (auto recorded = installer_game_folder(); recorded && is_game_folder(*recorded))
        return recorded;
    return std::nullopt;
}

Expected<std::optional<std::string>, Message> pick_game(const FolderDialog& dialog) {
    auto chosen = dialog();
    if (!chosen) return unexpected(chosen.error());
    if (!*chosen) return std::optional<std::string>();
    // A name the system cannot express as Unicode turns into U+FFFD here, and the check below
    // then fails: the folder text must name what the page will send back.
    auto folder = os::folder_text(**chosen);
    if (!is_game_folder(folder)) return unexpected(Message("В выбранной папке нет gta_sa.exe"));
    save_game_path(folder);
    return std::optional<std::string>(folder);
}

} // namespace service
