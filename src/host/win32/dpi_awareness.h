#pragma once

namespace host::win32 {

// Per-monitor (v2) DPI awareness for the process, set at run time since the manifest carries no
// DPI entry. Must come before the first window.
void become_dpi_aware();

} // namespace host::win32
