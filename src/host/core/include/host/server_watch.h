#pragma once
// The server's live status for the page: the first query once the page asks for it (when it is
// ready), then one every 30 s while the window is not minimised; after a query that got no answer
// the pause grows to 60 s and then 120 s, and an answer brings it back to 30 s. The queries run
// on a thread of their own, so nothing of them ever waits on the window or a play; each outcome
// reaches the page as a "server" event.

#include "host/shell.h"
#include "service/server_query.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace host {

struct ServerWatchTiming {
    std::chrono::milliseconds answered{30'000};
    std::chrono::milliseconds missed_once{60'000};
    std::chrono::milliseconds missed_more{120'000};
    // How often a minimised window is looked at again.
    std::chrono::milliseconds minimised{1'000};
};

// The pause before the next query after `misses` queries in a row got no answer.
std::chrono::milliseconds pause_after(int misses, const ServerWatchTiming& timing);

// The event the page gets for one query: {"name":"server","payload":{"state":"online","players",
// "maxPlayers","hostname","ms"}} or {"state":"offline"}. Nothing else of the answer goes there.
std::string server_event(const service::ServerReport& report);

class ServerWatch {
public:
    // One query; it ends early (with no answer) when the token asks it to stop.
    using Query = std::function<service::ServerReport(std::stop_token stop)>;

    ServerWatch(Shell& shell, Query query, ServerWatchTiming timing = {});
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;
    ~ServerWatch();

    // Main thread. Starts the queries; nothing when they run already.
    void start();
    // Main thread. Ends them: the thread is gone when this returns (within about 0.1 s).
    void stop();

private:
    // What the main thread tells the watch's thread; shared with the tasks it posts, which may
    // outlive a stopped watch in a loop that goes on.
    struct Window {
        std::mutex mutex;
        std::condition_variable_any answered;
        std::optional<bool> minimised;
    };

    void run(const std::stop_token& stop);
    bool window_minimised(const std::stop_token& stop);

    Shell& shell_;
    Query query_;
    ServerWatchTiming timing_;
    std::shared_ptr<Window> window_ = std::make_shared<Window>();
    std::jthread thread_;
};

} // namespace host
