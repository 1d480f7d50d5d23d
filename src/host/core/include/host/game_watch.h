#pragma once
// The started game, watched while the window lives: a game that ends with a failure is told to
// the page as a "game_exit" event with the player's message, so a start that came to nothing does
// not pass for one that worked. One that ends well, or outlives the window, is let go.

#include "host/shell.h"
#include "service/launch.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace host {

// "игра завершилась сразу после запуска (код N)."
std::string game_exit_message(int status);

class GameWatch {
public:
    explicit GameWatch(Shell& shell);
    GameWatch(const GameWatch&) = delete;
    GameWatch& operator=(const GameWatch&) = delete;
    ~GameWatch();

    // From any thread: watch this game (instead of one watched before) until it ends.
    void watch(service::StartedGame game);
    // Main thread: stop watching; the thread is gone when this returns.
    void stop();

private:
    void run(const std::stop_token& stop);

    Shell& shell_;
    std::mutex mutex_;
    std::optional<service::StartedGame> game_;
    // Whether the thread is on (it ends once no game is left to watch).
    bool running_ = false;
    std::jthread thread_;
};

} // namespace host
