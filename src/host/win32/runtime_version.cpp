#include "runtime_version.h"

#include "engine_start.h"
#include "wide_text.h"

#include <objbase.h>

namespace host::win32 {

Expected<std::wstring, StartError> usable_runtime(const EngineLoader& loader,
                                                  const wchar_t* oldest) {
    LPWSTR found = nullptr;
    // Older loaders answer S_OK with no version when nothing is installed, newer ones "file not
    // found"; any other failure says nothing about what is installed.
    HRESULT result = loader.available_version(nullptr, &found);
    if (FAILED(result) && result != no_runtime_code)
        return unexpected(StartError{StartFailure::engine_failed, result,
                                     "the web engine did not start: " + code_text(result)});
    if (FAILED(result) || !found) {
        result = no_runtime_code;
        return unexpected(
            StartError{StartFailure::runtime_missing, result,
                       "the WebView2 runtime is not installed: " + code_text(result)});
    }
    std::wstring version(found);
    CoTaskMemFree(found);
    int order = 0;
    result = loader.compare_versions(version.c_str(), oldest, &order);
    // A version the loader cannot read is left for the engine's own start to judge.
    if (SUCCEEDED(result) && order < 0)
        return unexpected(
            StartError{StartFailure::runtime_too_old, result,
                       "the WebView2 runtime " + utf8(version) + " is older than " + utf8(oldest),
                       utf8(version), utf8(oldest)});
    return version;
}

} // namespace host::win32
