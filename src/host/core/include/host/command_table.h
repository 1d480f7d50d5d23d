#pragma once
// The launcher's commands as the page calls them: find_game, pick_game and deploy_and_launch.

#include "host/reply.h"
#include "service/game_folder.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// What the host gives a command besides the page's arguments; gathered afresh for every call.
struct CommandContext {
    // Where the client package and the shipped game copy are looked for.
    std::optional<std::string> launcher_folder;
    // The system's folder picker, for pick_game.
    service::FolderDialog folder_dialog;
};

// Runs the command named exactly `name` (case-sensitive) and gives its one answer. Nothing when
// the name is not a command: no body has run, and the caller rejects the call itself.
std::optional<Reply> handle_command(std::string_view name, const nlohmann::json& args,
                                    const CommandContext& context);

} // namespace host
