#pragma once
// The start and crash policy, the same on every shell: a watchdog from the shell's first moment
// until the start page has loaded, the window saying meanwhile that the launcher is loading, one
// more load of a page whose renderer went away, and otherwise the end, with the player's message
// and exit_start_failure. The shell feeds it its engine's events and lends it its timer and its
// window's loading text; the stages of the start and their lengths are the shell's, since each
// engine starts its own way.

#include "host/start_failure.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace host {

class Shell;

// One step of the engine's start and the longest it may take. The watchdog runs with the first
// stage's length from begin() on; each stage the shell reports reached runs it again with that
// stage's length. The last stage is the page's own load, which a reload runs again.
struct StartStage {
    std::string_view name;
    std::chrono::milliseconds limit;
};
using StartStages = std::vector<StartStage>;

// What the window says while the start page loads.
inline constexpr std::string_view loading_text = "Загрузка…";

class StartPolicy {
public:
    // Ends the start: what Session::fail() does for a StartError.
    using End = std::function<void(const StartError& error)>;

    StartPolicy(Shell& shell, End end) : shell_(shell), end_(std::move(end)) {}

    // The shell's first moment: the watchdog runs with the first of `stages`, which must not be
    // empty, and the window (once there) shows loading_text. Main thread.
    void begin(StartStages stages);
    // The start has reached `stage`, one of begin()'s: the watchdog starts again with its length.
    void reached(std::string_view stage);
    // The start page has loaded: the start is over, the window shows the page. Also after a
    // reload.
    void page_loaded();
    // The start page did not load; nothing once it has (a later navigation is the page's own).
    void page_failed(StartError error);
    // The page's renderer went away (the view shows the engine's error page, which has no close
    // button): the first time the page is loaded again by `reload` (false: it could not even be
    // asked), with the watchdog on the page's stage and loading_text shown again; a renderer that
    // dies again would only die a third time, so the second time ends the launcher.
    void renderer_gone(const std::function<bool()>& reload);
    // The start cannot go on (the engine did not start, its processes are gone).
    void fail(StartError error);

    // The stages begin() was given.
    const StartStages& stages() const { return stages_; }

private:
    void arm(std::size_t stage);
    void timed_out();

    Shell& shell_;
    End end_;
    StartStages stages_;
    std::size_t stage_ = 0;
    // From begin() (and a reload) until the page has loaded.
    bool loading_ = false;
    int renderer_losses_ = 0;
};

} // namespace host
