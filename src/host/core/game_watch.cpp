#include "host/game_watch.h"

#include <condition_variable>
#include <nlohmann/json.hpp>

namespace host {

namespace {

// Often enough that the page hears of a failure well within its 1.6 s before closing.
constexpr std::chrono::milliseconds poll_interval{50};

} // namespace

std::string game_exit_message(int status) {
    return "игра завершилась сразу после запуска (код " + std::to_string(status) + ").";
}

GameWatch::GameWatch(Shell& shell) : shell_(shell) {}

GameWatch::~GameWatch() {
    stop();
}

void GameWatch::watch(service::StartedGame game) {
    std::lock_guard lock(mutex_);
    game_ = std::move(game);
    if (running_) return;
    // A thread that ended (its game with it) no longer needs the lock: joining it here is quick.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

void GameWatch::stop() {
    std::jthread thread;
    {
        std::lock_guard lock(mutex_);
        thread = std::move(thread_);
    }
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

void GameWatch::run(const std::stop_token& stop) {
    std::mutex sleep_mutex;
    std::condition_variable_any stopped;
    for (;;) {
        std::optional<int> status;
        {
            std::lock_guard lock(mutex_);
            if (!game_ || stop.stop_requested()) {
                running_ = false;
                return;
            }
            status = game_->exit_status();
            if (status) game_.reset();
        }
        if (status && *status != 0) {
            nlohmann::json event{
                {"name", "game_exit"},
                {"payload", {{"code", *status}, {"message", game_exit_message(*status)}}}};
            shell_.post_to_main([&shell = shell_, event = event.dump()] { shell.emit(event); });
        }
        if (status) continue;
        std::unique_lock lock(sleep_mutex);
        stopped.wait_for(lock, stop, poll_interval, [] { return false; });
    }
}

} // namespace host
