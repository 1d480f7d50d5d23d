#pragma once
// The launcher's commands as the page calls them: find_game, pick_game, deploy_and_launch,
// verify_and_repair, deploy_and_launch_elevated, open_link, watch_server and check_update.

#include "host/reply.h"
#include "service/elevated_deploy.h"
#include "service/file_work.h"
#include "service/game_folder.h"
#include "service/launch.h"
#include "service/profile.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace host {

// What the host gives a command besides the page's arguments; gathered afresh for every call.
struct CommandContext {
    // Where the client package and the shipped game copy are looked for.
    std::optional<std::string> launcher_folder;
    // The system's folder picker, for pick_game.
    service::FolderDialog folder_dialog;
    // This launcher started again with administrator rights, for deploy_and_launch_elevated.
    service::ElevatedStart elevated_start;
    // Takes the game a play started, to watch it while the window lives; from the worker.
    std::function<void(service::StartedGame game)> watch_game = {};
    // Starts the server's status queries, for watch_server.
    std::function<void()> watch_server = {};
    // Starts the check for a client update, for check_update.
    std::function<void()> check_update = {};
    // What a play does on the worker before its copy (the client update's check and fetch): a
    // failure is the play's answer. May be empty.
    std::function<Expected<void, service::Message>(const service::FileWork& work)> before_play = {};
    // The server profile whose links open_link opens (the news cards' as the page shows them)
    // and whose status watch_server follows.
    const service::Profile* profile = &service::built_in_profile();
    // Opens an https URL of the profile's in the system's browser: nothing, or why not.
    std::function<Expected<void, std::string>(const std::string& url)> open_uri = {};
};

// Long file work a command hands over to run off the window's thread; what it returns is the
// call's reply.
using Job = std::function<Reply(const service::FileWork& work)>;

// A command's reply, or the work that will give it.
using Answer = std::variant<Reply, Job>;

// Runs the command named exactly `name` (case-sensitive), or reads its arguments and gives its
// work, and so its one answer. Nothing when the name is not a command: no body has run, and the
// caller rejects the call itself.
std::optional<Answer> handle_command(std::string_view name, const nlohmann::json& args,
                                     const CommandContext& context);

} // namespace host
