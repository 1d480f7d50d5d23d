/*
 * Copies a client package into the game folder and then starts the game. Folders are walked entry
 * by entry: files go through one copy function that skips those already in place, and folders
 * recurse. The first error ends the walk and travels up as text. Nothing is rolled back, so files
 * copied before a failure stay, and a later run passes over those whose size matches.
 */
#include "service/deploy.h"

#include "os/os.h"
#include "service/game_folder.h"
#include "service/launch.h"
#include "service/package.h"
#include "service/settings.h"

#include <algorithm>
#include <vector>

namespace service {
namespace {

// copy_one_file for a source whose attributes the caller has read already.
Expected<void, ErrorText> copy_known_file(const std::string& from,
                                          const std::optional<os::Attributes>& source,
                                          const std::string& to) {
    auto target = os::attributes(to);
    // Size is the only thing compared, so a target with equal size and different contents is kept.
    // A source with unreadable attributes goes on to the copy, which supplies the error text.
    if (source && target && source->size == target->size) return {};
    auto copied = os::copy_file_atomically(from, to);
    // A failed copy still counts as success if something exists at the target, so an old file that
    // could not be replaced does not stop the deployment.
    if (copied || os::attributes(to)) return {};
    return unexpected(os::error_text(copied.error()));
}

// Calls `visit(name)` for every entry of the folder, in the file system's order; the first
// failure, of the listing or of `visit`, ends the walk.
template <class Visit>
Expected<void, ErrorText> for_each_entry(const std::string& folder, Visit visit) {
    auto listing = os::list_folder(folder);
    if (!listing) return unexpected(os::error_text(listing.error()));
    for (;;) {
        auto name = listing->next();
        if (!name) return unexpected(os::error_text(name.error()));
        // An empty name marks the end of the listing, as distinct from the error handled above.
        if (!*name) return {};
        if (auto visited = visit(**name); !visited) return visited;
    }
}

// `open_folders` holds every folder this copy is inside of, on both sides.
Expected<void, ErrorText> copy_tree_inside(const std::string& from, const std::string& to,
                                           std::vector<os::EntryId> open_folders) {
    // The target must exist before its id is read and before the source is listed. When A is
    // copied into A/B, B is created and its id recorded, so the walk through A meets B and stops
    // instead of descending without end.
    if (auto made = os::create_folders(to); !made) return unexpected(os::error_text(made.error()));
    os::sweep_leftovers(to);
    if (auto target = os::attributes(to)) open_folders.push_back(target->id);
    return for_each_entry(from, [&](const std::string& name) -> Expected<void, ErrorText> {
        auto child_from = os::join(from, name);
        auto child_to = os::join(to, name);
        auto child = os::attributes(child_from);
        if (!child || child->kind != os::EntryKind::folder)
            return copy_known_file(child_from, child, child_to);
        if (std::ranges::find(open_folders, child->id) != open_folders.end())
            return unexpected(ErrorText("папка копируется сама в себя"));
        // Each child gets its own copy of the list, which therefore holds only the folders on the
        // current path. Siblings do not affect each other, and a folder reached twice side by side
        // is not mistaken for a loop.
        auto inside = open_folders;
        inside.push_back(child->id);
        return copy_tree_inside(child_from, child_to, std::move(inside));
    });
}

Expected<void, ErrorText> copy_known_tree(const std::string& from, const os::Attributes& source,
                                          const std::string& to) {
    return copy_tree_inside(from, to, {source.id});
}

} // namespace

void backup_stock_dll(const std::string& game_folder, const std::string& package_folder) {
    const auto stock = os::join(game_folder, "samp.dll");
    const auto backup = os::join(game_folder, "samp.dll.valdoro-backup");
    // An existing backup is never replaced: on a second run the game's samp.dll may already be the
    // package's own. The copy's result is dropped, so a failed backup does not hold up deployment.
    if (os::is_file(os::join(package_folder, "samp.dll")) && os::is_file(stock) &&
        !os::attributes(backup))
        (void)os::copy_file_atomically(stock, backup);
}

Expected<void, ErrorText> copy_one_file(const std::string& from, const std::string& to) {
    return copy_known_file(from, os::attributes(from), to);
}

Expected<void, ErrorText> copy_tree(const std::string& from, const std::string& to) {
    auto source = os::attributes(from);
    // Without attributes there is no source id to begin the list with, so it starts empty.
    if (!source) return copy_tree_inside(from, to, {});
    return copy_known_tree(from, *source, to);
}

Expected<void, Message> deploy_package(const std::string& package, const std::string& game) {
    os::sweep_leftovers(game);
    return for_each_entry(package, [&](const std::string& name) -> Expected<void, Message> {
        auto from = os::join(package, name);
        auto to = os::join(game, name);
        auto source = os::attributes(from);
        // Top-level entries are dispatched here, not copied as one tree, so that the message can
        // name the entry that failed, even when the error arose deeper inside it.
        auto copied = source && source->kind == os::EntryKind::folder
                          ? copy_known_tree(from, *source, to)
                          : copy_known_file(from, source, to);
        if (!copied)
            return unexpected("копирование \"" + os::folder_text(name) + "\": " + copied.error());
        return {};
    });
}

Expected<void, Message> deploy_and_launch(const std::string& game_folder,
                                          const std::optional<std::string>& launcher_folder) {
    if (!is_game_folder(game_folder)) return unexpected(Message("В папке нет gta_sa.exe"));
    auto package = resolve_package_dir(launcher_folder);
    if (!package) return unexpected(Message("Не найден клиентский пакет clientupdate/game"));
    // Has to come before deployment, which may overwrite the stock samp.dll.
    backup_stock_dll(game_folder, *package);
    if (auto deployed = deploy_package(*package, game_folder); !deployed) return deployed;
    // Reached only after a complete deployment, but before the launch, so the path is saved even
    // if the game then fails to start.
    save_game_path(game_folder);
    return launch_game(game_folder);
}

} // namespace service
