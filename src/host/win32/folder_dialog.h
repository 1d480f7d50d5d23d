#pragma once

#include "host/shell.h"

#include <windows.h>

namespace host::win32 {

// The system's folder dialog for one folder, modal over `owner`; returns when it is closed.
// Nothing when the user cancels; a message naming the system's error code when the dialog
// could not be made or shown, or gave no folder with a file-system path.
FolderChoice choose_folder(HWND owner);

} // namespace host::win32
