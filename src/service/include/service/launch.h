#pragma once

#include "expected/expected.h"
#include "service/message.h"

#include <string>

namespace service {

// The server the game connects to unless VALDORO_SERVER says otherwise.
std::string default_address();

// Starts <game>/samp.exe with the server address and "-c", in the game folder, and lets it go.
Expected<void, Message> launch_game(const std::string& game_folder);

} // namespace service
