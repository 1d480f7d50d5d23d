#pragma once
// DLLs of the system, and functions that not every supported Windows has. A function imported
// at load time that the system lacks stops the program before it can say anything, and a DLL
// loaded by name may come from the launcher's own folder (a Downloads folder, where anything
// can lie beside it): so these are taken at run time, from the system's folder only.

#include <windows.h>

namespace host::win32 {

// From now on, DLLs loaded by name come from the system's folder only. Does nothing on a
// Windows 7 without the update that brought this setting (KB2533623).
void load_dlls_from_system_folder_only();

// `name` from the system's folder (System32), or nothing.
HMODULE system_library(const wchar_t* name);

// `function` of the system's `library`, or nothing where this Windows lacks either.
template <class Function> Function system_function(const wchar_t* library, const char* function) {
    HMODULE module = system_library(library);
    return module ? reinterpret_cast<Function>(
                        reinterpret_cast<void*>(GetProcAddress(module, function)))
                  : nullptr;
}

} // namespace host::win32
