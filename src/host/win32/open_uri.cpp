#include "open_uri.h"

#include "os/os.h"
#include "wide_text.h"

namespace host::win32 {

Expected<void, std::string> open_uri(const std::string& uri, HWND owner,
                                     const ShellExecute& execute) {
    const auto file = wide(uri);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The call returns once the handler has the URL, so its failure is ours to tell.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = owner;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!execute(&info))
        return unexpected(os::error_text(os::Error{static_cast<int>(GetLastError())}));
    return {};
}

} // namespace host::win32
