#pragma once
// WebView2Loader.dll, which finds the installed WebView2 runtime. It ships beside the launcher
// and is loaded at run time: imported at load time, its absence would stop the program before
// it could tell the player anything.

#include "expected/expected.h"
#include "webview2_sdk.h"

#include <string>

namespace host::win32 {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);
using CompareVersions = HRESULT(STDAPICALLTYPE*)(PCWSTR first, PCWSTR second, int* order);

inline constexpr wchar_t loader_file[] = L"WebView2Loader.dll";

// What the launcher calls in the loader.
struct EngineLoader {
    CreateEnvironment create_environment;
    // GetAvailableCoreWebView2BrowserVersionString and CompareBrowserVersions.
    AvailableVersion available_version;
    CompareVersions compare_versions;
};

// The loader in the launcher's own folder, or the reason it is not there.
Expected<EngineLoader, std::string> load_engine_loader();

} // namespace host::win32
