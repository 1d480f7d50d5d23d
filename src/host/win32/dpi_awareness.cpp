#include "dpi_awareness.h"

#include <windows.h>

namespace host::win32 {

void become_dpi_aware() {
    // Refused with ERROR_ACCESS_DENIED when something (a shim, the compatibility settings of the
    // file) has set the awareness already; the window then follows that setting, which is no
    // reason to stop.
    if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

} // namespace host::win32
