#include "engine_start.h"

#include "engine_loader.h"
#include "environment_options.h"
#include "host/app_config.h"
#include "runtime_version.h"
#include "wide_text.h"

#include <shlobj.h>

namespace host::win32 {

namespace {

// The web view's storage and cache: a folder of the user's own under %LOCALAPPDATA%, which the
// user can always write, unlike the launcher's folder.
Expected<std::wstring, HRESULT> profile_folder() {
    PWSTR local = nullptr;
    HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
    if (FAILED(found)) {
        CoTaskMemFree(local);
        return unexpected(found);
    }
    std::wstring folder = std::wstring(local) + L"\\" + wide(config::profile_folder);
    CoTaskMemFree(local);
    return folder;
}

} // namespace

StartFailure start_failure_for(std::int32_t code) {
    auto result = static_cast<HRESULT>(code);
    if (result == no_runtime_code) return StartFailure::runtime_missing;
    // The same as HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).
    if (result == E_ACCESSDENIED) return StartFailure::data_folder_denied;
    // The data folder is in use by an engine started with other options.
    if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || result == ERROR_INVALID_STATE)
        return StartFailure::data_folder_in_use;
    return StartFailure::engine_failed;
}

std::optional<StartError> start_installed_engine(EnvironmentReady* ready) {
    auto loader = load_engine_loader();
    if (!loader) return StartError{StartFailure::loader_missing, 0, loader.error()};
    if (auto runtime = usable_runtime(*loader); !runtime) return runtime.error();
    auto profile = profile_folder();
    if (!profile)
        return StartError{StartFailure::no_data_folder, profile.error(),
                          "no folder for the web view's data under %LOCALAPPDATA%: " +
                              code_text(profile.error())};
    // No private engine folder: the runtime installed on the system. Without one the loader
    // answers at once and never calls back.
    HRESULT started =
        loader->create_environment(nullptr, profile->c_str(), environment_options().Get(), ready);
    if (FAILED(started))
        return StartError{start_failure_for(started), started,
                          (started == no_runtime_code ? "the WebView2 runtime is not installed: "
                                                      : "the web engine did not start: ") +
                              code_text(started)};
    return std::nullopt;
}

} // namespace host::win32
