#pragma once
// What the page learns of the launcher before its own scripts run, as
// window.__VALDORO__.startup: the one place the core fills. Members are camel case.
//
//   {"capabilities": {"workProgress": …, "elevatedRetry": …, "startFailureBox": …},
//    "facts": the launcher's own (page_facts.h)}

#include "host/shell.h"

#include <nlohmann/json.hpp>

namespace host {

nlohmann::json startup_data(const Capabilities& capabilities, nlohmann::json facts);

} // namespace host
