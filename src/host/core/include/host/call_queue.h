#pragma once
// The page's calls on their way through the host: one at a time, in the order they arrive, and
// each answered exactly once whatever happens below.

#include "host/command_table.h"
#include "host/reply.h"
#include "host/window_port.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// The way back to the page for one call. The queue calls send() exactly once per call.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void send(const std::string& envelope_json) = 0;
};

// Serves the page's calls one at a time, in arrival order, also while a call runs a loop of its
// own (the folder picker) and a new call arrives re-entrantly.
class CallQueue {
public:
    // Turns one call's message into its reply. May throw; may re-enter submit().
    using Serve = std::function<Reply(std::string_view message, std::string_view sender_uri)>;

    explicit CallQueue(Serve serve);
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Answers the call before returning, unless another call is being served: then it waits its
    // turn and the running one's loop answers it. Anything `serve` throws answers the call with
    // a rejection. A sink that throws has lost its own call only: the calls after it are still
    // served, and then the first such failure is thrown on to the caller.
    void submit(std::string message, std::string sender_uri, std::unique_ptr<ReplySink> sink);

private:
    struct Call {
        std::string message;
        std::string sender_uri;
        std::unique_ptr<ReplySink> sink;
    };

    void serve_waiting();

    Serve serve_;
    std::deque<Call> waiting_;
    bool serving_ = false;
};

// The whole road of one bridge message: read it, route it (grant for window `main`, app
// origin), run the command. What both shells hand to CallQueue.
Reply answer_bridge_message(std::string_view message, std::string_view sender_uri,
                            const CommandContext& context, WindowPort& window);

} // namespace host
