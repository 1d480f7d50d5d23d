#pragma once
// The one port between the host's core and a shell (GTK + WebKitGTK, Win32 + WebView2): what a
// shell provides. Start-up, the call queue, the worker thread and the exit status are the core's
// (launcher.h); a shell is an adapter that carries them out on its system.

#include "expected/expected.h"
#include "host/window_port.h"
#include "service/file_work.h"
#include "service/game_folder.h"
#include "service/message.h"

#include <chrono>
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

// What a shell may offer besides what every shell does. The core asks for each only where it is
// offered, and tells the page which are (startup_data.h), so the page never asks for a system.
struct Capabilities {
    // The worker's progress shown outside the window (the taskbar button on Windows).
    bool work_progress = false;
    // The play's file work done again by this launcher with administrator rights.
    bool elevated_retry = false;
    // A message for the player when the start fails, where a desktop program has no console.
    bool start_failure_box = false;
    // Microsoft still offers the web engine for this system (start_failure.h's EngineSupply):
    // the box offers its download page where the advice is to get the engine.
    bool engine_download = false;
};

// The start-failure box: what the player reads, and the label of a button beside the box's own
// close button, where it offers one.
struct StartFailureBox {
    service::Message text;
    std::optional<std::string> button = std::nullopt;
};

// The elevated retry's answer where the shell does not offer it. The page offers the retry only
// where the shell does; this is for a page that asks all the same.
extern const service::Message no_elevated_retry;

class Shell {
public:
    virtual ~Shell() = default;

    // Opens the window with its web view, puts the bridge script (Session::bridge_script) into
    // the app's pages, loads the start page and runs the main loop until the window is gone. From
    // its first moment the start is session.start()'s: the shell begins it with its stages and
    // feeds it its engine's events. Every message the page's bridge posts goes to
    // session.receive(), and returns at once.
    virtual void run(Session& session) = 0;
    // Ends the main loop (and closes the window); nothing when the loop has not started.
    virtual void quit() = 0;
    // The origin the shell serves the app's pages on (its origin.h).
    virtual std::string_view app_origin() const = 0;
    virtual Capabilities capabilities() const = 0;

    // The page's own window, for the operations the page's grant allows. Main thread.
    virtual WindowPort& window() = 0;
    // Pushes an event ({"name":…,"payload":…}) to the page's listeners. Main thread.
    virtual void emit(const std::string& event_json) = 0;
    // Runs `task` on the main thread from its loop, after what was posted before; from any
    // thread. Tasks still waiting when the loop ends never run.
    virtual void post_to_main(std::function<void()> task) = 0;
    // While the start page loads (from the shell's first moment, and again for the reload after
    // a renderer's end): the window shows `text` over the page's background where the page is
    // not yet drawn; nothing: the page has loaded. The start policy says when; main thread, also
    // before the window exists, which then opens showing it.
    virtual void show_loading(std::optional<std::string_view> text) = 0;
    // Runs `task` on the main thread once `delay` has passed, unless cancel_timer() or another
    // set_timer() comes first: the one timer of the start's watchdog. Main thread.
    virtual void set_timer(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual void cancel_timer() = 0;
    // The system's folder dialog, modal over the window: the chosen folder, nothing when
    // cancelled, or why the dialog could not be shown. Main thread.
    virtual FolderChoice choose_folder() = 0;
    // Opens an https URL with the system's default handler for it (the browser): nothing, or why
    // it could not. Main thread.
    virtual Expected<void, std::string> open_uri(const std::string& uri) = 0;

    // The capabilities' operations, asked for only where capabilities() offers them.
    // work_progress: the worker's progress; nothing once the work has ended. Main thread.
    virtual void show_work_progress(const std::optional<WorkProgress>&) {}
    // start_failure_box: why the launcher cannot start, in the player's words, modal over the
    // window where there is one; waits for the player. True when the player pressed the box's
    // button.
    virtual bool show_start_failure(const StartFailureBox&) { return false; }
    // elevated_retry: starts this launcher's program again with administrator rights and
    // `arguments`, and waits for it to end: its exit status, or the message why it did not run
    // (the player declined the system's prompt). From the worker thread.
    virtual Expected<int, service::Message> run_elevated(const std::vector<std::string>& arguments);
};

} // namespace host
