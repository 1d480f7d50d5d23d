#pragma once
// Puts the client package over the game folder and starts the game.

#include "expected/expected.h"
#include "service/file_work.h"
#include "service/message.h"

#include <optional>
#include <string>

namespace service {

// Copies <game>/samp.dll to <game>/samp.dll.valdoro-backup once: only when the package brings a
// samp.dll, the game has one, and nothing is at the backup's name yet. The backup is on the disk
// before this returns. Never fails: a backup that cannot be taken is tried again at the next
// deployment.
void backup_stock_dll(const std::string& game_folder, const std::string& package_folder);

// Copies every entry of the package over the game folder, in the file system's order, creating
// folders as needed and deleting nothing but the temporary files an interrupted copy left there.
// A file whose target has the same size already is skipped; a target that exists but cannot be
// replaced (in use, read-only) is left as it is, and that counts as success. Files are written in
// batches that reach the disk before they take their names, so a crash leaves every target as it
// was or whole. A failure names the package's top-level entry it happened under; folders that
// lead back into themselves are refused rather than copied forever.
Expected<void, Message> deploy_package(const std::string& package_folder,
                                       const std::string& game_folder, const FileWork& work = {});

// The file work of a play: checks the game folder, finds the package, takes the backup and copies
// the package over the game folder. Saves nothing and starts nothing.
Expected<void, Message> deploy_client(const std::string& game_folder,
                                      const std::optional<std::string>& launcher_folder,
                                      const FileWork& work = {});

// The rest of a play once the files are in place: saves the folder as the game folder and starts
// the game.
Expected<void, Message> remember_and_launch(const std::string& game_folder);

// deploy_client, then remember_and_launch. Work asked to stop saves nothing and starts nothing.
Expected<void, Message> deploy_and_launch(const std::string& game_folder,
                                          const std::optional<std::string>& launcher_folder,
                                          const FileWork& work = {});

} // namespace service
