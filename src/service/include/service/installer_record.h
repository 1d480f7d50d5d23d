#pragma once
// Where the multiplayer client's installer found the game: it records the full path of
// gta_sa.exe for the user, as the string value gta_sa_exe of HKEY_CURRENT_USER\Software\SAMP
// (under Wine in the prefix's registry).

#include <optional>
#include <string>

namespace service {

// The folder of the recorded gta_sa.exe as folder text, not checked for the game; nothing when
// there is no usable record.
std::optional<std::string> installer_game_folder();

} // namespace service
