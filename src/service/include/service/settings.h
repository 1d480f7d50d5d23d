#pragma once
// The one setting kept between runs: the game folder, in <settings base>/Valdoro/launcher.json as
// {"gamePath":"..."}. Nothing is cached; every call goes to the disk.

#include <optional>
#include <string>
#include <string_view>

namespace service {

// Nothing when the system gives no settings base.
std::optional<std::string> settings_path();

// The saved game folder, exactly as stored; nothing when there is no usable settings file.
std::optional<std::string> load_game_path();

// Never fails and reports nothing: a choice that cannot be saved is simply forgotten at the next
// start, and the command that saved carries on.
void save_game_path(const std::string& folder);

// The settings file's `gamePath`, or nothing when the bytes are not one JSON object in UTF-8
// (no byte-order mark) with a string member of that name.
std::optional<std::string> parse_game_path(std::string_view bytes);

// The compact one-member form the launcher writes.
std::string settings_content(const std::string& folder);

} // namespace service
