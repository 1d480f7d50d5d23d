#pragma once

#include "start_failure.h"

namespace host::win32 {

// Opens the launcher's window with its web view and serves it until the window is closed, by the
// page or by the system: then 0. A launcher that cannot start (no loader, no runtime, no
// window) says so (see start_failure.h) and gives 101.
int run(Unattended unattended);

} // namespace host::win32
