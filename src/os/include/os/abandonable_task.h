#pragma once
// Work on a thread of its own that its waiter may give up on. A flush of a slow disk can keep a
// system call busy for seconds, and nothing can cut it short; so a waiter asked to stop returns
// at once, and the work finishes on its own, later, and sees that nobody takes its result.
// Both back ends commit their batches of files through it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace os {

template <class Result> class AbandonableTask {
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any finished;
        std::optional<Result> result;
        bool abandoned = false;
    };

public:
    // What the work sees of its waiter.
    class Waiter {
    public:
        explicit Waiter(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        // Runs `step` unless the waiter gave up, as one step against the waiter's giving up:
        // whatever the waiter does when it gives up happens before or after it, never during.
        template <class Step> bool unless_abandoned(Step step) const {
            std::lock_guard lock(shared_->mutex);
            if (shared_->abandoned) return false;
            step();
            return true;
        }

    private:
        std::shared_ptr<Shared> shared_;
    };

    // Starts `work` at once; what it shares with the waiter it holds by shared_ptr, since it may
    // outlive the task object.
    explicit AbandonableTask(std::function<Result(const Waiter&)> work)
        : shared_(std::make_shared<Shared>()) {
        std::thread([shared = shared_, work = std::move(work)] {
            auto result = work(Waiter(shared));
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->finished.notify_all();
        }).detach();
    }

    // Whether the work has its result, so that a wait would not wait.
    bool finished() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->result.has_value();
    }

    // The work's result; or nothing when a stop came first, after `give_up` ran, as one step
    // against the work's steps (Waiter::unless_abandoned).
    template <class GiveUp>
    std::optional<Result> wait(const std::stop_token& stop, GiveUp give_up) {
        std::unique_lock lock(shared_->mutex);
        if (shared_->finished.wait(lock, stop, [&] { return shared_->result.has_value(); }))
            return std::move(shared_->result);
        shared_->abandoned = true;
        give_up();
        return std::nullopt;
    }

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace os
