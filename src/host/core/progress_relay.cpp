#include "host/progress_relay.h"

#include <nlohmann/json.hpp>

namespace host {

namespace {

const char* stage_name(service::Stage stage) {
    switch (stage) {
    case service::Stage::writing:
        return "writing";
    case service::Stage::finishing:
        return "finishing";
    default:
        return "copying";
    }
}

} // namespace

std::string progress_event(const service::Progress& progress) {
    return nlohmann::json{{"name", "progress"},
                          {"payload",
                           {{"bytesDone", progress.bytes_done},
                            {"bytesTotal", progress.bytes_total},
                            {"filesDone", progress.files_done},
                            {"filesTotal", progress.files_total},
                            {"stage", stage_name(progress.stage)}}}}
        .dump();
}

void ProgressRelay::update(const service::Progress& progress) {
    std::lock_guard lock(mutex_);
    latest_ = progress;
    held_back_ = true;
    if (std::chrono::steady_clock::now() - last_emit_ >= interval) emit_locked();
}

void ProgressRelay::flush() {
    std::lock_guard lock(mutex_);
    if (held_back_) emit_locked();
}

void ProgressRelay::emit_locked() {
    held_back_ = false;
    last_emit_ = std::chrono::steady_clock::now();
    shell_.post_to_main([&shell = shell_, progress = latest_] {
        shell.emit(progress_event(progress));
        if (shell.capabilities().work_progress) shell.show_work_progress(progress);
    });
}

} // namespace host
