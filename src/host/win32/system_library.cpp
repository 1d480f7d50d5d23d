#include "system_library.h"

#include <string>

namespace host::win32 {

void load_dlls_from_system_folder_only() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    if (auto set_default = system_function<SetDefault>(L"kernel32.dll", "SetDefaultDllDirectories"))
        set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE system_library(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    // A full path: the search order does not apply to the DLL itself, and the altered search
    // looks for its own dependencies beside it first, in the system's folder.
    std::wstring path = std::wstring(folder, length) + L"\\" + name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace host::win32
