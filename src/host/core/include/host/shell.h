#pragma once
// The one port between the host's core and a shell (GTK + WebKitGTK, Win32 + WebView2): what a
// shell provides. Start-up, the call queue, the worker thread and the exit status are the core's
// (launcher.h); a shell is an adapter that carries them out on its system.

#include "expected/expected.h"
#include "host/window_port.h"
#include "service/file_work.h"
#include "service/game_folder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Session;

// The folder dialog's outcome: a folder, nothing when cancelled, or why it could not be shown.
using FolderChoice = service::FolderChoice;

// How far the worker's file work has come, in bytes and files.
using WorkProgress = service::Progress;

// Whether a program (the end-to-end tests' WebDriver) drives the launcher: then nobody is there
// to read a message box, and the shell lets the driver in.
enum class Automation { off, on };

// The way back to the page for one call. The core calls send() exactly once per call, on the main
// thread.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void send(const std::string& envelope_json) = 0;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Opens the window with its web view, puts the bridge script into the app's pages, loads the
    // start page and runs the main loop until the window is gone. Every message the page's bridge
    // posts goes to session.receive(), and returns at once; a start that fails goes to
    // session.fail().
    virtual void run(Session& session) = 0;
    // Ends the main loop (and closes the window); nothing when the loop has not started.
    virtual void quit() = 0;
    // The origin the shell serves the app's pages on (its origin.h).
    virtual std::string_view app_origin() const = 0;

    // The page's own window, for the operations the page's grant allows. Main thread.
    virtual WindowPort& window() = 0;
    // Pushes an event ({"name":…,"payload":…}) to the page's listeners. Main thread.
    virtual void emit(const std::string& event_json) = 0;
    // The worker's progress where the system shows a program's progress outside its window (the
    // taskbar button on Windows); nothing once the work has ended. Main thread.
    virtual void show_work_progress(const std::optional<WorkProgress>& progress) = 0;
    // Runs `task` on the main thread from its loop, after what was posted before; from any
    // thread. Tasks still waiting when the loop ends never run.
    virtual void post_to_main(std::function<void()> task) = 0;
    // The system's folder dialog, modal over the window: the chosen folder, nothing when
    // cancelled, or why the dialog could not be shown. Main thread.
    virtual FolderChoice choose_folder() = 0;
    // Tells the player why the launcher cannot start, where a desktop program has no console.
    virtual void show_start_failure(const std::string& player_text) = 0;
    // Starts this launcher's program again with administrator rights and `arguments`, and waits
    // for it to end: its exit status, or the message why it did not run (the player declined the
    // system's prompt, or the system has no such thing). From the worker thread.
    virtual Expected<int, std::string> run_elevated(const std::vector<std::string>& arguments) = 0;
};

} // namespace host
