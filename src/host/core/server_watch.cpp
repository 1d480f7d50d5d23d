#include "host/server_watch.h"

#include <nlohmann/json.hpp>

namespace host {

std::chrono::milliseconds pause_after(int misses, const ServerWatchTiming& timing) {
    if (misses <= 0) return timing.answered;
    return misses == 1 ? timing.missed_once : timing.missed_more;
}

std::string server_event(const service::ServerReport& report) {
    nlohmann::json payload{{"state", "offline"}};
    if (report.state)
        payload = {{"state", "online"},
                   {"players", report.state->players},
                   {"maxPlayers", report.state->max_players},
                   {"hostname", report.state->hostname},
                   {"ms", report.round_trip.count()}};
    return nlohmann::json{{"name", "server"}, {"payload", std::move(payload)}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ServerWatch::ServerWatch(Shell& shell, Query query, ServerWatchTiming timing)
    : shell_(shell), query_(std::move(query)), timing_(timing) {}

ServerWatch::~ServerWatch() {
    stop();
}

void ServerWatch::start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

void ServerWatch::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

bool ServerWatch::window_minimised(const std::stop_token& stop) {
    auto window = window_;
    std::unique_lock lock(window->mutex);
    window->minimised.reset();
    lock.unlock();
    shell_.post_to_main([window, &shell = shell_] {
        bool minimised = shell.window().is_minimised();
        std::lock_guard answer(window->mutex);
        window->minimised = minimised;
        window->answered.notify_all();
    });
    lock.lock();
    // A loop that has ended runs no more tasks: then the stop request ends the wait.
    window->answered.wait(lock, stop, [&] { return window->minimised.has_value(); });
    return window->minimised.value_or(true);
}

void ServerWatch::run(const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    auto pause = [&](std::chrono::milliseconds length) {
        std::unique_lock lock(mutex);
        return !stopped.wait_for(lock, stop, length, [] { return false; });
    };
    for (int misses = 0; !stop.stop_requested();) {
        while (window_minimised(stop))
            if (!pause(timing_.minimised)) return;
        auto report = query_(stop);
        if (stop.stop_requested()) return;
        shell_.post_to_main([&shell = shell_, event = server_event(report)] { shell.emit(event); });
        misses = report.state ? 0 : misses + 1;
        if (!pause(pause_after(misses, timing_))) return;
    }
}

} // namespace host
