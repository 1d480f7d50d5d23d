#pragma once

#include "failure.h"
#include "web_view.h"

namespace host {

// Opens the launcher's window and serves it until the window is closed, by the page or by the
// system: then 0. A launcher that cannot start or show its page reports one line and gives
// start_up_failure.
int run(Automation automation);

} // namespace host
