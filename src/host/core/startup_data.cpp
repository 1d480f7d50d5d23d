#include "host/startup_data.h"

namespace host {

nlohmann::json startup_data(const Capabilities& capabilities, nlohmann::json facts) {
    return {{"capabilities",
             {{"workProgress", capabilities.work_progress},
              {"elevatedRetry", capabilities.elevated_retry},
              {"startFailureBox", capabilities.start_failure_box}}},
            {"facts", std::move(facts)}};
}

} // namespace host
