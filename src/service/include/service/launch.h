#pragma once

#include "expected/expected.h"
#include "os/os.h"
#include "service/message.h"

#include <string>

namespace service {

// The game as started: whether it has ended can be asked while the launcher runs.
using StartedGame = os::StartedProcess;

// Whether the game can be started here: outside Windows, a Wine that runs 32-bit programs. A
// play asks before it copies anything.
Expected<void, Message> check_game_runner();

// Starts <game>/samp.exe with the server address and "-c", in the game folder, and lets it go.
// The address is VALDORO_SERVER when set, else the server profile's (game_server_address()).
Expected<StartedGame, Message> launch_game(const std::string& game_folder);

} // namespace service
