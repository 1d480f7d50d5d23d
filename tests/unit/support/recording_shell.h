#pragma once
// A shell without a window for the core's tests: the main loop is the test's own thread, which
// runs posted tasks when the test says so; what would reach the page is recorded.

#include "host/main_thread_tasks.h"
#include "host/shell.h"
#include "support/recording_window.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace test {

class RecordingShell final : public host::Shell {
public:
    void run(host::Session&) override { ++runs; }
    void quit() override { ++quits; }
    std::string_view app_origin() const override { return origin; }
    host::Capabilities capabilities() const override { return offered; }
    host::WindowPort& window() override { return window_; }
    void emit(const std::string& event_json) override {
        events.push_back(nlohmann::json::parse(event_json));
    }
    void show_work_progress(const std::optional<host::WorkProgress>& progress) override {
        work_progress.push_back(progress);
    }
    void post_to_main(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.post(std::move(task));
        }
        posted_changed_.notify_all();
    }
    void show_loading(std::optional<std::string_view> text) override {
        loading.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
    }
    void set_timer(std::chrono::milliseconds delay, std::function<void()> task) override {
        timer = delay;
        timer_task = std::move(task);
    }
    void cancel_timer() override {
        timer.reset();
        timer_task = nullptr;
    }
    service::FolderChoice choose_folder() override { return service::FolderChoice(std::nullopt); }
    // What `open` answers; opened when the test gave none.
    Expected<void, std::string> open_uri(const std::string& uri) override {
        opened_uris.push_back(uri);
        if (open) return open(uri);
        return {};
    }
    bool show_start_failure(const host::StartFailureBox& box) override {
        shown_failures.push_back(box.text);
        shown_buttons.push_back(box.button);
        return press_button && box.button;
    }
    // What `elevate` answers; declined when the test gave none.
    Expected<int, service::Message>
    run_elevated(const std::vector<std::string>& arguments) override {
        {
            std::lock_guard lock(mutex_);
            elevated_runs.push_back(arguments);
        }
        if (!elevate) return unexpected(std::string("запуск с правами администратора отменён"));
        return elevate(arguments);
    }

    // The timer's time has come: what it was set to run runs, once; false when it was not set.
    bool fire_timer() {
        auto task = std::move(timer_task);
        cancel_timer();
        if (!task) return false;
        task();
        return true;
    }

    // One turn of the main loop: the tasks posted so far (and those they post).
    void run_posted() { tasks_.run_waiting(); }

    // Turns the loop, waiting for tasks from other threads, until `done` holds; false when it
    // did not within the time. `done` may also turn true on another thread without a task.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            run_posted();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::unique_lock lock(mutex_);
            posted_changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

    // What the shell serves the app on; the core takes no origin for granted.
    std::string origin = "valdoro://app";
    // Every capability, unless a test takes one away.
    host::Capabilities offered{.work_progress = true,
                               .elevated_retry = true,
                               .start_failure_box = true,
                               .engine_download = true};
    // The timer as the core set it last: its delay and what it runs; nothing once cancelled.
    std::optional<std::chrono::milliseconds> timer;
    std::function<void()> timer_task;
    RecordingWindow window_;
    std::vector<nlohmann::json> events;
    // What the window was told to show while loading, in order; nothing: the page.
    std::vector<std::optional<std::string>> loading;
    std::vector<std::optional<host::WorkProgress>> work_progress;
    std::vector<std::string> shown_failures;
    // Each box's button, if it had one, and whether the player presses it.
    std::vector<std::optional<std::string>> shown_buttons;
    bool press_button = false;
    std::vector<std::string> opened_uris;
    std::function<Expected<void, std::string>(const std::string&)> open;
    int quits = 0;
    int runs = 0;
    std::function<Expected<int, service::Message>(const std::vector<std::string>&)> elevate;
    // The arguments of every elevated run, from the worker thread.
    std::vector<std::vector<std::string>> elevated_runs;

private:
    host::MainThreadTasks tasks_;
    std::mutex mutex_;
    std::condition_variable posted_changed_;
};

} // namespace test
