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

// A batch of files handed to its commit on a thread of its own, as both back ends commit them.
// `Batch::remove_unplaced()` removes the files the commit has not put in place yet; a commit given
// up (a stop, or the object gone first) calls it.
template <class Batch, class Results> class BatchCommit {
public:
    using Task = AbandonableTask<Results>;

    BatchCommit() = default;
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;
    ~BatchCommit() {
        if (!task_) return;
        std::stop_source given_up;
        given_up.request_stop();
        (void)finish(given_up.get_token());
    }

    // Starts `run(batch, waiter)`.
    template <class Run> void start(Batch batch, Run run) {
        batch_ = std::make_shared<Batch>(std::move(batch));
        task_.emplace([batch = batch_, run](const typename Task::Waiter& waiter) {
            return run(*batch, waiter);
        });
    }
    bool started() const { return task_.has_value(); }
    bool running() const { return task_ && !task_->finished(); }
    // The results, or nothing when asked to stop first; the batch stays readable until the next
    // start.
    std::optional<Results> finish(const std::stop_token& stop) {
        auto results = task_->wait(stop, [&] { batch_->remove_unplaced(); });
        task_.reset();
        return results;
    }
    const Batch& batch() const { return *batch_; }

private:
    std::shared_ptr<Batch> batch_;
    std::optional<Task> task_;
};

} // namespace os
