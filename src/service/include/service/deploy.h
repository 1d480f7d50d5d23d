#pragma once
// Puts the client package over the game folder and starts the game, or checks the files it put
// there and repairs those that differ.

#include "expected/expected.h"
#include "service/file_work.h"
#include "service/launch.h"
#include "service/message.h"

#include <cstdint>
#include <optional>
#include <string>

namespace service {

// Copies <game>/samp.dll to <game>/samp.dll.valdoro-backup once: only when the package brings a
// samp.dll, the game has one, and nothing is at the backup's name yet. The backup is on the disk
// before this returns. Never fails: a backup that cannot be taken is tried again at the next
// deployment.
void backup_stock_dll(const std::string& game_folder, const std::string& package_folder);

// What tells a target that is in place already: a play trusts the size; a check of the files
// compares the bytes too (sizes first, then both files streamed side by side).
enum class Check { sizes, contents };

// What a deployment did with the package's files.
struct DeployCounts {
    // Files of the package, each looked at once.
    std::uint64_t files = 0;
    // Written anew: missing, or not in place.
    std::uint64_t written = 0;
    // Read on both sides and found equal, up to where a file differed.
    std::uint64_t bytes_compared = 0;
};

// Copies every entry of the package over the game folder, in the file system's order, creating
// folders as needed and deleting nothing but the temporary files an interrupted copy left there.
// The package is walked first, before anything is written: only regular files and folders are
// deployed, and the disk must have room for what will be copied. A file whose target is in place
// already (`check`) is skipped. It succeeds only when every file of the package is in place: a
// target that cannot be replaced (read-only, in use) stays as it is and fails the work with a
// message that names it and says what to do. A play ends at the first such failure; a check of the
// files goes on and names them all at the end. Files are written in batches that reach the disk
// before they take their names, so a crash leaves every target as it was or whole. A failure of
// the copy names the package's top-level entry it happened under; folders that lead back into
// themselves are refused rather than copied forever. Progress counts the bytes compared or copied
// of the package's bytes in all; work asked to stop ends promptly, also in the middle of a flush.
Expected<DeployCounts, Message> deploy_package(const std::string& package_folder,
                                               const std::string& game_folder,
                                               const FileWork& work = {},
                                               Check check = Check::sizes);

// The file work of a play: checks the game folder, finds the package, takes the backup and copies
// the package over the game folder. Holds the game folder against a second launcher meanwhile: a
// play or check under way there fails this one at once. Saves nothing and starts nothing.
Expected<void, Message> deploy_client(const std::string& game_folder,
                                      const std::optional<std::string>& launcher_folder,
                                      const FileWork& work = {});

// The rest of a play once the files are in place: saves the folder as the game folder and starts
// the game.
Expected<StartedGame, Message> remember_and_launch(const std::string& game_folder);

// deploy_client, then remember_and_launch. Work asked to stop saves nothing and starts nothing.
Expected<StartedGame, Message> deploy_and_launch(const std::string& game_folder,
                                                 const std::optional<std::string>& launcher_folder,
                                                 const FileWork& work = {});

// Checks the game folder, finds the package and takes the backup as deploy_and_launch does, then
// compares every file of the package with the game folder's by content and writes over those that
// are missing or differ, with the same writes and failures as a play. A folder where the package
// has a file fails with the copy's message, since nothing replaces it. Saves nothing and starts
// nothing.
Expected<DeployCounts, Message> verify_and_repair(const std::string& game_folder,
                                                  const std::optional<std::string>& launcher_folder,
                                                  const FileWork& work = {});

// Whether the file work of a play would reach anything through a link: the game folder's or the
// package folder's own path, or an entry below the game folder that the copy would read or write
// (a link, a junction, or a mount point of another volume). The elevated instance refuses such
// work, since it would write where the player may not.
bool reaches_through_a_link(const std::string& game_folder, const std::string& package_folder);

} // namespace service
