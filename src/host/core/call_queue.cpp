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

// The envelope of what `work` gives, or the rejection for whatever it throws, on whichever thread
// it runs. Never throws.
template <class Work> std::string answer(Work&& work) noexcept {
    try {
        try {
            return serialise(work());
        } catch (const std::exception& e) {
            return rejection(e.what());
        } catch (...) {
            return rejection("unknown failure");
        }
    } catch (...) {
        return unanswerable;
    }
}

} // namespace

CallQueue::CallQueue(Serve serve, IsWindowCall is_window_call, Shell& shell)
    : serve_(std::move(serve)), is_window_call_(std::move(is_window_call)), shell_(shell),
      progress_(shell) {}

CallQueue::~CallQueue() {
    shut_down();
}

void CallQueue::submit(std::string message, std::string sender_uri,
                       std::unique_ptr<ReplySink> sink) {
    if (shut_down_) {
        Call call{{}, {}, page_token(message), std::move(sink)};
        settle(call, rejection("лаунчер закрывается"));
        return;
    }
    std::string page = page_token(message);
    waiting_.push_back(
        {std::move(message), std::move(sender_uri), std::move(page), std::move(sink)});
    shell_.post_to_main([this] { serve_next(); });
}

void CallQueue::serve_next() {
    // A call that is running (the folder picker's loop runs posted tasks too, and work may be on
    // the worker) keeps the others waiting; its end serves the next one.
    if (working_) return serve_window_calls();
    if (busy_ || shut_down_ || waiting_.empty()) return;
    busy_ = true;
    Call call = std::move(waiting_.front());
    waiting_.pop_front();
    std::optional<Job> job;
    std::string text = answer([&] {
        auto answered = serve_(call.message, call.sender_uri);
        if (auto* work = std::get_if<Job>(&answered)) {
            job = std::move(*work);
            return Reply::resolve(nullptr);
        }
        return std::get<Reply>(std::move(answered));
    });
    if (job) return start_work(std::move(call), std::move(*job));
    busy_ = false;
    settle(call, text);
    if (!waiting_.empty()) shell_.post_to_main([this] { serve_next(); });
}

void CallQueue::serve_window_calls() {
    for (auto call = waiting_.begin(); call != waiting_.end();) {
        if (!is_window_call_(call->message)) {
            ++call;
            continue;
        }
        Call taken = std::move(*call);
        call = waiting_.erase(call);
        std::string text = answer([&] {
            auto answered = serve_(taken.message, taken.sender_uri);
            if (auto* reply = std::get_if<Reply>(&answered)) return std::move(*reply);
            throw std::logic_error("work cannot start beside other work");
        });
        settle(taken, text);
        // Closing the window shuts the queue down from inside the call.
        if (shut_down_) return;
    }
}

void CallQueue::start_work(Call call, Job job) {
    working_ = std::move(call);
    stop_ = std::stop_source();
    worker_ = std::thread([this, job = std::move(job), stop = stop_.get_token()] {
        service::FileWork work{[this](const service::Progress& p) { progress_.update(p); }, stop};
        std::string text = answer([&] { return job(work); });
        progress_.flush();
        {
            std::lock_guard lock(result_mutex_);
            result_ = std::move(text);
        }
        shell_.post_to_main([this] { finish_work(); });
    });
}

void CallQueue::finish_work() {
    if (!working_) return; // answered by shut_down() already
    worker_.join();
    std::string text;
    {
        std::lock_guard lock(result_mutex_);
        text = std::move(*result_);
        result_.reset();
    }
    Call call = std::move(*working_);
    working_.reset();
    busy_ = false;
    if (shell_.capabilities().work_progress) shell_.show_work_progress(std::nullopt);
    settle(call, text);
    if (!waiting_.empty()) shell_.post_to_main([this] { serve_next(); });
}

void CallQueue::shut_down() {
    if (shut_down_) return;
    shut_down_ = true;
    if (worker_.joinable()) {
        stop_.request_stop();
        worker_.join();
    }
    if (working_) {
        std::optional<std::string> text;
        {
            std::lock_guard lock(result_mutex_);
            text = std::move(result_);
        }
        settle(*working_, text ? *text : rejection("лаунчер закрывается"));
        working_.reset();
    }
    for (auto& call : waiting_)
        settle(call, rejection("лаунчер закрывается"));
    waiting_.clear();
}

void CallQueue::settle(Call& call, const std::string& envelope_json) {
    // A page that is gone cannot be told; the other calls are still answered.
    try {
        call.sink->send(with_page(envelope_json, call.page));
    } catch (...) {
    }
}

Answer answer_bridge_message(std::string_view message, std::string_view sender_uri,
                             std::string_view origin, const CommandContext& context,
                             WindowPort& window) {
    auto call = read_bridge_message(message);
    if (!call) return Reply::reject(call.error());
    Caller caller{config::window_label, sender_uri};
    return route_call(*call, caller, config::page_grant(origin), context, window);
}

} // namespace host
