#pragma once
// The game folder: the one saved last time, the game copy shipped beside the client package, the
// one the multiplayer client's installer recorded, or one the user picks.

#include "expected/expected.h"
#include "service/message.h"

#include <functional>
#include <optional>
#include <string>

namespace service {

// Yes exactly when <folder>/gta_sa.exe is a file (links followed).
bool is_game_folder(const std::string& folder);

// The first of these that holds the game: the saved game folder, the game copy at
// <package root>/clearclientgtasa/GTA San Andreas, the folder that the multiplayer client's
// installer recorded. Nothing when none does. Writes nothing.
std::optional<std::string> find_game(const std::optional<std::string>& launcher_folder);

// What the system's folder picker gives back: the chosen folder as a native path, nothing when
// the user cancels, or a message when the picker could not be shown or failed.
using FolderChoice = Expected<std::optional<std::string>, Message>;
using FolderDialog = std::function<FolderChoice()>;

// The chosen game folder (saved for the next start), nothing when cancelled, or a message when
// the picker failed or the chosen folder holds no game.
Expected<std::optional<std::string>, Message> pick_game(const FolderDialog& dialog);

} // namespace service
