#pragma once
// DLLs of the system, and functions that not every supported Windows has. A function imported
// at load time that the system lacks stops the program before it can say anything, and a DLL
// loaded by name may come from the launcher's own folder (a Downloads folder, where anything
// can lie beside it): so these are taken at run time, from the system's folder only.

#include <windows.h>

namespace os::win32 {

// From now on the current folder (a Downloads folder, say) is no place to look for a DLL loaded
// by name. Nothing narrower for the whole process: the setting applies to the WebView2 runtime's
// own DLLs too, which its loader loads by full path and which may need others beside them, so
// the launcher loads each DLL of its own by full path instead (system_library, the loader).
void keep_current_folder_out_of_dll_search();

// `name` from the system's folder (System32), or nothing.
HMODULE system_library(const wchar_t* name);

// `function` of the system's `library`, or nothing where this Windows lacks either.
template <class Function> Function system_function(const wchar_t* library, const char* function) {
    HMODULE module = system_library(library);
    return module ? reinterpret_cast<Function>(
                        reinterpret_cast<void*>(GetProcAddress(module, function)))
                  : nullptr;
}

// Windows 7 SP1 or 8.1, as the kernel tells it: a manifest that names no newer system would make
// GetVersionExW answer Windows 8 on every later one.
bool is_windows_before_10();

} // namespace os::win32
