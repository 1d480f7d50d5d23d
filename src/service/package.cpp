#include "service/package.h"

#include "os/os.h"
#include "service/client_update.h"
#include "service/update_store.h"

namespace service {
namespace {

std::string package_under(const std::string& root) {
    return os::join(os::join(root, "clientupdate"), "game");
}

} // namespace

std::optional<std::string> running_launcher_folder() {
    auto executable = os::executable_path();
    if (!executable) return std::nullopt;
    return os::parent(*executable);
}

std::optional<std::string> find_package_root(const std::optional<std::string>& launcher_folder) {
    for (auto folder = launcher_folder; folder; folder = os::parent(*folder)) {
        if (os::is_folder(package_under(*folder))) return folder;
    }
    return std::nullopt;
}

std::optional<std::string> shipped_package_dir(const std::optional<std::string>& launcher_folder) {
    if (!launcher_folder) return std::nullopt;
    if (auto beside = os::join(*launcher_folder, "game"); os::is_folder(beside)) return beside;
    if (auto root = find_package_root(launcher_folder)) return package_under(*root);
    return std::nullopt;
}

std::optional<std::string> resolve_package_dir(const std::optional<std::string>& launcher_folder,
                                               const std::optional<MinisignKey>& update_key) {
    auto newest = newest_package(launcher_folder, update_key);
    if (!newest) return std::nullopt;
    return newest->folder;
}

std::optional<std::string> resolve_package_dir(const std::optional<std::string>& launcher_folder) {
    std::optional<MinisignKey> key;
    if (auto source = profile_update_source(built_in_profile())) key = source->key;
    return resolve_package_dir(launcher_folder, key);
}

} // namespace service
