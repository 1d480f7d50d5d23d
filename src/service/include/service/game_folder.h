#pragma once
// The game folder: the one saved last time, the game copy shipped beside the client package, or
// one the user picks.

#include "expected/expected.h"
#include "service/message.h"

#include <functional>
#include <optional>
#include <string>

namespace service {

// Yes exactly when <folder>/gta_sa.exe is a file (links followed).
bool is_game_folder(const std::string& folder);

// The saved game folder if it still holds the game, else the game copy at
// <package root>/clearclientgtasa/GTA San Andreas if it does, else nothing. Writes nothing.
std::optional<std::string> find_game(const std::optional<std::string>& launcher_folder);

// Shows the system's folder picker and gives back the chosen folder as a native path, or
// nothing when the user cancels.
using FolderDialog = std::function<std::optional<std::string>()>;

// The chosen game folder (saved for the next start), nothing when cancelled, or a message when
// the chosen folder holds no game.
Expected<std::optional<std::string>, Message> pick_game(const FolderDialog& dialog);

} // namespace service
