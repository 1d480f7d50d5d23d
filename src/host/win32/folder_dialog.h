#pragma once

#include <optional>
#include <string>
#include <windows.h>

namespace host::win32 {

// The system's folder dialog for one folder, modal over `owner`; returns when it is closed.
// Nothing when the user cancels or the chosen folder has no file-system path.
std::optional<std::string> choose_folder(HWND owner);

} // namespace host::win32
