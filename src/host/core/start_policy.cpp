#include "host/start_policy.h"

#include "host/shell.h"

#include <algorithm>
#include <string>

namespace host {

void StartPolicy::begin(StartStages stages) {
    stages_ = std::move(stages);
    loading_ = true;
    shell_.show_loading(loading_text);
    arm(0);
}

void StartPolicy::reached(std::string_view stage) {
    auto found = std::ranges::find(stages_, stage, &StartStage::name);
    if (loading_ && found != stages_.end()) arm(static_cast<std::size_t>(found - stages_.begin()));
}

void StartPolicy::page_loaded() {
    if (!loading_) return;
    loading_ = false;
    shell_.cancel_timer();
    shell_.show_loading(std::nullopt);
}

void StartPolicy::page_failed(StartError error) {
    if (loading_) fail(std::move(error));
}

void StartPolicy::renderer_gone(const std::function<bool()>& reload) {
    if (++renderer_losses_ == 1 && reload()) {
        loading_ = true;
        shell_.show_loading(loading_text);
        arm(stages_.size() - 1);
        return;
    }
    fail({StartFailure::engine_stopped, 0, "the page's renderer stopped a second time"});
}

void StartPolicy::fail(StartError error) {
    loading_ = false;
    shell_.cancel_timer();
    // The engine's events come inside its handlers, where no message box may run: the end comes
    // from the main loop.
    shell_.post_to_main([this, error = std::move(error)] { end_(error); });
}

void StartPolicy::arm(std::size_t stage) {
    stage_ = stage;
    shell_.set_timer(stages_[stage].limit, [this] { timed_out(); });
}

void StartPolicy::timed_out() {
    loading_ = false;
    std::string line = "the web engine did not show the page within " +
                       std::to_string(stages_[stage_].limit.count()) + " ms";
    if (stages_.size() > 1) line += " (at " + std::string(stages_[stage_].name) + ")";
    end_({StartFailure::start_timed_out, 0, line});
}

} // namespace host
