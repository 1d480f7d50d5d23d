#include "os/system_library_win32.h"

#include <string>

namespace os::win32 {

void keep_current_folder_out_of_dll_search() {
    // An empty text takes the current folder out of the search order (Windows XP SP1 and later).
    SetDllDirectoryW(L"");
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

bool is_windows_before_10() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is in every process from its first instruction: nothing is loaded by name.
    static const bool before_10 = [] {
        auto get = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
        OSVERSIONINFOW version{};
        version.dwOSVersionInfoSize = sizeof version;
        return get && get(&version) == 0 && version.dwMajorVersion < 10;
    }();
    return before_10;
}

} // namespace os::win32
