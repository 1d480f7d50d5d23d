#pragma once
// What the launcher tells the page at start, so the page shows the launcher's facts and none of
// its own: the build's version, the address the game will get, whether the server's status is
// asked, whether it looks for client updates, which tiles and cards lead somewhere (never where:
// the page names the entry and the launcher opens its link), and the news.

#include "service/profile.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace host {

// `game_address` is the text the game is started with (service::game_server_address());
// `updates`: whether the profile names an update source.
nlohmann::json page_facts(const service::Profile& profile, const std::string& game_address,
                          bool updates);

} // namespace host
