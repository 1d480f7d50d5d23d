#pragma once

#include "expected/expected.h"
#include "service/message.h"

#include <string>

namespace service {

// Whether the game can be started here: outside Windows, a Wine that runs 32-bit programs. A
// play asks before it copies anything.
Expected<void, Message> check_game_runner();

// Starts <game>/samp.exe with the server address and "-c", in the game folder, and lets it go.
// The address is VALDORO_SERVER when set, else the server the build was configured with on the
// game's port.
Expected<void, Message> launch_game(const std::string& game_folder);

} // namespace service
