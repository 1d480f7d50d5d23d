#include "engine_loader.h"

#include "os/os.h"

namespace host::win32 {

namespace {

// The launcher's own folder with a trailing backslash; never the current folder, which anyone
// could have put a DLL of that name into.
std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

} // namespace

Expected<CreateEnvironment, std::string> load_engine_loader() {
    std::wstring path = own_folder() + loader_file;
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader)
        return unexpected("cannot load WebView2Loader.dll: " +
                          os::error_text({static_cast<int>(GetLastError())}));
    auto create = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(
        GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create)
        return unexpected("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: " +
                          os::error_text({static_cast<int>(GetLastError())}));
    return create;
}

} // namespace host::win32
