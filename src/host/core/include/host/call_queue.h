#pragma once
// The page's calls on their way through the host: one at a time, in the order they arrive, each
// answered exactly once whatever happens below, and none served inside the engine's handler that
// delivered it. Long file work runs on one worker thread while the window's loop goes on.

#include "host/command_table.h"
#include "host/progress_relay.h"
#include "host/reply.h"
#include "host/shell.h"
#include "host/window_port.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace host {

class CallQueue {
public:
    // Turns one call's message into its answer, or into work for the worker. May throw; may run
    // a loop of its own (the folder picker) in which more calls arrive.
    using Serve = std::function<Answer(std::string_view message, std::string_view sender_uri)>;
    // Yes for a call on the window itself, which is served at once even while work runs on the
    // worker, so that the page's title bar (drag, minimise, close) keeps working while files are
    // copied.
    using IsWindowCall = std::function<bool(std::string_view message)>;

    CallQueue(Serve serve, IsWindowCall is_window_call, Shell& shell);
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;
    ~CallQueue();

    // Main thread. The call waits its turn; it is served from a task posted to the main loop.
    // Anything `serve` or the work throws answers the call with a rejection.
    void submit(std::string message, std::string sender_uri, std::unique_ptr<ReplySink> sink);

    // The window is gone: work in hand is asked to stop and waited for, and every call still open
    // is answered. Nothing is served afterwards.
    void shut_down();

    // Whether work runs on the worker now. Main thread.
    bool working() const { return working_.has_value(); }

private:
    struct Call {
        std::string message;
        std::string sender_uri;
        // Echoed by the answer, whichever way it comes (page_token()).
        std::string page;
        std::unique_ptr<ReplySink> sink;
    };

    void serve_next();
    void serve_window_calls();
    void start_work(Call call, Job job);
    void finish_work();
    void settle(Call& call, const std::string& envelope_json);

    Serve serve_;
    IsWindowCall is_window_call_;
    Shell& shell_;
    std::deque<Call> waiting_;
    bool busy_ = false;
    bool shut_down_ = false;

    // The call whose work is on the worker, and what the work answered.
    std::optional<Call> working_;
    std::thread worker_;
    std::stop_source stop_;
    std::mutex result_mutex_;
    std::optional<std::string> result_;
    ProgressRelay progress_;
};

// The whole road of one bridge message: read it, route it (grant for window `main`, the app's
// `origin`), run the command or hand its work over. What the core's queue serves.
Answer answer_bridge_message(std::string_view message, std::string_view sender_uri,
                             std::string_view origin, const CommandContext& context,
                             WindowPort& window);

} // namespace host
