#pragma once
// The display's scale on every Windows from 7 on. One scale per monitor came with Windows 8.1,
// its second version with Windows 10 1703: the calls for them are looked up at run time, and
// an older system gets the nearest it has.

#include <windows.h>

namespace host::win32 {

// Per-monitor (v2) DPI awareness for the process where the system has it, else per monitor
// (Windows 8.1), else the system's one scale (Windows 7); set at run time since the manifest
// carries no DPI entry. Must come before the first window.
void become_dpi_aware();

// The dots per inch `window` is drawn at (96 is a scale of 1).
UINT dpi_of(HWND window);

} // namespace host::win32
