#pragma once
// Progress of the worker's file work on its way to the page and the shell: at most ten events a
// second, and the last value always, so the page ends on what the work reached.

#include "host/shell.h"
#include "service/file_work.h"

#include <chrono>
#include <mutex>
#include <string>

namespace host {

// {"name":"progress","payload":{"bytesDone":…,"bytesTotal":…,"filesDone":…,"filesTotal":…,
// "stage":"copying"|"writing"|"finishing"}}
std::string progress_event(const service::Progress& progress);

class ProgressRelay {
public:
    static constexpr std::chrono::milliseconds interval{100};

    explicit ProgressRelay(Shell& shell) : shell_(shell) {}

    // From the worker: emitted at once unless the last event is younger than the interval.
    void update(const service::Progress& progress);
    // From the worker, when its work ends: what was held back goes out now.
    void flush();

private:
    void emit_locked();

    Shell& shell_;
    std::mutex mutex_;
    service::Progress latest_;
    bool held_back_ = false;
    std::chrono::steady_clock::time_point last_emit_{};
};

} // namespace host
