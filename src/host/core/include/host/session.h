#pragma once
// What is the same on every system from the program's start to its exit: the arguments, the
// call queue and its worker, start-up failures and the exit status. The shell (shell.h) carries
// it out on its window and web view.

#include "host/bridge_script.h"
#include "host/call_queue.h"
#include "host/game_watch.h"
#include "host/server_watch.h"
#include "host/shell.h"
#include "host/start_policy.h"
#include "service/elevated_deploy.h"
#include "service/message.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

// The window was closed: by the page, after a launch, or by the system.
inline constexpr int exit_closed = 0;
// The launcher could not start or could not go on.
inline constexpr int exit_start_failure = 101;
// Arguments of the elevated form (below) that are not exactly that form, or name what no first
// instance passes: nothing ran.
inline constexpr int exit_refused_arguments = service::elevated_refused;

// One line "valdoro: WHAT" on standard error, which players never see (a desktop program has no
// console): for a failure the launcher ends with, and for one it lives with.
void report_to_stderr(std::string_view what);

// How the launcher starts itself with administrator rights for a play's file work alone, without
// a window: this flag, then the game folder, then the result file to report in, and nothing else.
inline constexpr std::string_view elevated_deploy_flag = "--elevated-deploy";

std::vector<std::string> elevated_deploy_arguments(const std::string& game_folder,
                                                   const std::string& result_file);

// What the arguments ask for: the window; the elevated file work; or nothing, for the elevated
// flag in any other form, since a program with administrator rights must not guess.
struct OpenWindow {
    Automation automation;
};
struct ElevatedDeploy {
    std::string game_folder;
    std::string result_file;
};
struct RefusedArguments {};
using StartRequest = std::variant<OpenWindow, ElevatedDeploy, RefusedArguments>;

// The arguments after the program's name. A shortcut or a file manager may pass arguments of its
// own (a file, a URL): the launcher opens all the same and names what it ignored. A refusal is
// named too.
StartRequest read_arguments(std::span<const std::string> arguments);

// Answered at once to a command that would start file work, or the folder dialog, while work runs:
// nothing the player did meanwhile is replayed after it.
inline constexpr std::string_view wait_for_work_text = "Дождитесь окончания установки.";

// The core's side of a running shell.
class Session {
public:
    Session(Shell& shell, Automation automation,
            ServerWatch::Query server_query = query_game_server);

    // The server the game will be started with, asked once (no answer when it is no address).
    static service::ServerReport query_game_server(std::stop_token stop);

    Automation automation() const { return automation_; }
    int status() const { return status_; }

    // A message the page's bridge posted, the address of the page that posted it and the way back
    // to its promise; main thread, inside the engine's handler. Served later, from the main loop;
    // a message from a page outside the app's origin is dropped, unanswered.
    void receive(std::string message, std::string sender_uri, std::unique_ptr<ReplySink> sink);

    // The launcher cannot start or go on: `what` goes to standard error, the player reads
    // `player_text` where the shell has a start-failure box (unless a program drives the
    // launcher), the main loop ends and the exit status is exit_start_failure. Only the first
    // failure is told.
    void fail(std::string_view what, const service::Message& player_text);
    // The same for a cause of the start's: its text for the shell's system, and where it advises
    // getting the engine, the box's button that opens the engine's download page.
    void fail(const StartError& error);

    // The start, from the shell's first moment to the page loaded, and the renderer's losses.
    StartPolicy& start() { return start_; }

    // The script the shell injects into the app's pages before their own scripts run: the shared
    // bridge with the shell's transport (its bridge_transport.js) on the shell's origin, and the
    // page's start-up data (startup_data.h).
    std::string bridge_script(std::string_view transport, HostDrags host_drags) const;

    // The window is gone: work in hand stops, every call still open is answered.
    void shut_down();

private:
    // True when the player pressed the box's button.
    bool fail(std::string_view what, const StartFailureBox& box);

    Shell& shell_;
    Automation automation_;
    int status_ = exit_closed;
    StartPolicy start_;
    ServerWatch server_watch_;
    GameWatch game_watch_;
    CallQueue queue_;
};

// Runs the launcher on `shell` until its window is gone, or the elevated file work without the
// shell; the exit status.
int run_launcher(Shell& shell, std::span<const std::string> arguments);

} // namespace host
