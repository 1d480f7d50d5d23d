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

template <class Function> Function function_of(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

Expected<EngineLoader, std::string> load_engine_loader() {
    std::wstring path = own_folder() + loader_file;
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader)
        return unexpected("cannot load WebView2Loader.dll: " +
                          os::error_text({static_cast<int>(GetLastError())}));
    EngineLoader functions{
        function_of<CreateEnvironment>(loader, "CreateCoreWebView2EnvironmentWithOptions"),
        function_of<AvailableVersion>(loader, "GetAvailableCoreWebView2BrowserVersionString"),
        function_of<CompareVersions>(loader, "CompareBrowserVersions")};
    if (!functions.create_environment || !functions.available_version ||
        !functions.compare_versions)
        return unexpected("WebView2Loader.dll lacks a function the launcher calls: " +
                          os::error_text({static_cast<int>(GetLastError())}));
    return functions;
}

} // namespace host::win32
