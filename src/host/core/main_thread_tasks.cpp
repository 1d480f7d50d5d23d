#include "host/main_thread_tasks.h"

namespace host {

bool MainThreadTasks::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(task));
    return waiting_.size() == 1;
}

void MainThreadTasks::run_waiting() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) return;
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        task();
    }
}

} // namespace host
