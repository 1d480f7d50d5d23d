#include "dpi_awareness.h"

#include "os/system_library_win32.h"

#include <shellscalingapi.h>

namespace host::win32 {

namespace {

// Windows 10 1703 and later.
using SetAwarenessContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
// Windows 10 1607 and later.
using DpiForWindow = UINT(WINAPI*)(HWND);
// Windows 8.1 and later.
using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);

} // namespace

void become_dpi_aware() {
    // Refused with ERROR_ACCESS_DENIED (E_ACCESSDENIED) when something (a shim, the compatibility
    // settings of the file) has set the awareness already; the window then follows that
    // setting, which is no reason to stop or to try an older call.
    if (auto set_context = os::win32::system_function<SetAwarenessContext>(
            L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (!set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
        return;
    }
    if (auto set_awareness =
            os::win32::system_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
        set_awareness(PROCESS_PER_MONITOR_DPI_AWARE);
        return;
    }
    SetProcessDPIAware();
}

UINT dpi_of(HWND window) {
    static const auto for_window =
        os::win32::system_function<DpiForWindow>(L"user32.dll", "GetDpiForWindow");
    if (for_window) return for_window(window);
    static const auto for_monitor =
        os::win32::system_function<DpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (for_monitor && SUCCEEDED(for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                                             MDT_EFFECTIVE_DPI, &x, &y)))
        return x;
    // Windows 7: one scale for every monitor.
    HDC screen = GetDC(nullptr);
    x = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    return x ? x : USER_DEFAULT_SCREEN_DPI;
}

} // namespace host::win32
