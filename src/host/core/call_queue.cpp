#include "host/call_queue.h"

#include "host/app_config.h"
#include "host/call_router.h"

#include <exception>
#include <stdexcept>

namespace host {

namespace {

using Json = nlohmann::json;

// The last resort when not even a rejection can be written (no memory left): made once, before
// any call, so that sending it needs nothing.
const std::string unanswerable = R"({"err":"Внутренняя ошибка лаунчера"})";

std::string serialise(const Reply& reply) {
    // Texts from the system that are not valid UTF-8 get U+FFFD rather than failing the reply
    // (the strict handler would throw type_error 316 instead).
    auto text = envelope(reply).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Not every value dumps as JSON: one the parser discarded comes out as "<discarded>".
    if (!Json::accept(text)) throw std::invalid_argument("the reply is not JSON");
    return text;
}

std::string rejection(std::string_view reason) {
    return serialise(Reply::reject("Внутренняя ошибка лаунчера: " + std::string(reason)));
}

// The call's envelope, or the rejection for whatever was thrown on the way. Throws only when
// even the rejection cannot be made.
std::string answer(const CallQueue::Serve& serve, std::string_view message,
                   std::string_view sender_uri) {
    try {
        return serialise(serve(message, sender_uri));
    } catch (const std::exception& e) {
        return rejection(e.what());
    } catch (...) {
        return rejection("unknown failure");
    }
}

// Clears the serving mark however the loop is left.
class Serving {
public:
    explicit Serving(bool& flag) : flag_(flag) { flag_ = true; }
    ~Serving() { flag_ = false; }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

private:
    bool& flag_;
};

} // namespace

CallQueue::CallQueue(Serve serve) : serve_(std::move(serve)) {}

void CallQueue::submit(std::string message, std::string sender_uri,
                       std::unique_ptr<ReplySink> sink) {
    waiting_.push_back({std::move(message), std::move(sender_uri), std::move(sink)});
    // A call that arrives while another one runs (the folder picker runs a loop of its own)
    // waits for its turn: the loop below takes it when the running call has been answered.
    if (!serving_) serve_waiting();
}

void CallQueue::serve_waiting() {
    Serving serving(serving_);
    std::exception_ptr sink_failure;
    while (!waiting_.empty()) {
        Call call = std::move(waiting_.front());
        waiting_.pop_front();
        std::string text;
        const std::string* envelope_json = &text;
        try {
            text = answer(serve_, call.message, call.sender_uri);
        } catch (...) {
            // Not even the rejection could be written: the call still gets its one answer.
            envelope_json = &unanswerable;
        }
        try {
            call.sink->send(*envelope_json);
        } catch (...) {
            if (!sink_failure) sink_failure = std::current_exception();
        }
    }
    if (sink_failure) std::rethrow_exception(sink_failure);
}

Reply answer_bridge_message(std::string_view message, std::string_view sender_uri,
                            const CommandContext& context, WindowPort& window) {
    auto call = read_bridge_message(message);
    if (!call) return Reply::reject(call.error());
    Caller caller{config::window_label, sender_uri};
    return route_call(*call, caller, config::page_grant, context, window);
}

} // namespace host
