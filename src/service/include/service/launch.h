#pragma once

#include "expected/expected.h"
#include "service/message.h"

#include <string>

namespace service {

// Starts <game>/samp.exe with the server address and "-c", in the game folder, and lets it go.
// The address is VALDORO_SERVER when set, else the server profile's (game_server_address()).
Expected<void, Message> launch_game(const std::string& game_folder);

} // namespace service
