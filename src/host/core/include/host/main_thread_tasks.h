#pragma once
// Tasks handed to the main thread from any thread, kept here until the shell's loop runs them.
// A shell wakes its loop when post() says so; tasks left when the shell goes are dropped.

#include <deque>
#include <functional>
#include <mutex>

namespace host {

class MainThreadTasks {
public:
    // Yes when the loop must be woken: nothing was waiting before.
    bool post(std::function<void()> task);
    // Runs what is waiting, in the order posted, including tasks those tasks post.
    void run_waiting();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
};

} // namespace host
