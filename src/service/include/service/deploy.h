#pragma once
// Puts the client package over the game folder and starts the game.

#include "expected/expected.h"
#include "service/message.h"

#include <optional>
#include <string>

namespace service {

// A system error as the user reads it (or, for a copy we refuse, our own description).
using ErrorText = std::string;

// Copies <game>/samp.dll to <game>/samp.dll.valdoro-backup once: only when the package brings a
// samp.dll, the game has one, and nothing is at the backup's name yet. Never fails: a backup
// that cannot be taken is tried again at the next deployment.
void backup_stock_dll(const std::string& game_folder, const std::string& package_folder);

// Copies the file unless the target already has the same size. The new content goes to a
// temporary file beside the target first, so a copy that breaks off never leaves a target of
// a wrong size that would pass for up to date later. A target that exists but cannot be
// replaced (in use, read-only) is left as it is, and that counts as success.
Expected<void, ErrorText> copy_one_file(const std::string& from, const std::string& to);

// Copies a folder tree over another, creating folders as needed and deleting nothing. Refuses to
// enter a folder it is already inside of, on either side (a link back up the tree, or a target
// inside the source), instead of copying forever.
Expected<void, ErrorText> copy_tree(const std::string& from, const std::string& to);

// Copies every entry of the package over the game folder, in the file system's order. A
// failure names the package's top-level entry it happened under.
Expected<void, Message> deploy_package(const std::string& package_folder,
                                       const std::string& game_folder);

// Checks the game folder, finds the package, takes the backup, copies the package over the game
// folder, saves the folder as the game folder, and starts the game.
Expected<void, Message> deploy_and_launch(const std::string& game_folder,
                                          const std::optional<std::string>& launcher_folder);

} // namespace service
