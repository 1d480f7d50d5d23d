#pragma once
// An https URL of the profile's, opened with the system's handler for it (the browser).

#include "elevation.h"
#include "expected/expected.h"

#include <string>
#include <windows.h>

namespace host::win32 {

// ShellExecuteExW with the verb "open" through `execute`, with no error box of the system's:
// nothing, or the system's message why not.
Expected<void, std::string> open_uri(const std::string& uri, HWND owner,
                                     const ShellExecute& execute = system_shell_execute);

} // namespace host::win32
