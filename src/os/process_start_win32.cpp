#include "os/process_start_win32.h"

#include "os/command_line.h"
#include "os/text.h"

#include <objbase.h>

namespace os::win32 {
namespace {

std::wstring wide(std::string_view native) {
    auto text = utf16_from_wtf8(native);
    return {text.begin(), text.end()};
}

// The launcher's own window, to own the consent prompt: the first visible top-level window of
// this process. The start runs on a worker thread, which has no window of its own.
HWND own_window() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND window, LPARAM result) -> BOOL {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) ||
                ::GetWindow(window, GW_OWNER))
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The shell may hand the start to its extensions, which need COM on the calling thread.
class ComApartment {
public:
    ComApartment()
        : initialised_(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (initialised_) ::CoUninitialize();
    }

private:
    bool initialised_;
};

} // namespace

ProcessStartCalls& process_start_calls() {
    static ProcessStartCalls calls{
        .create_process =
            [](const wchar_t* program, wchar_t* command_line, const wchar_t* folder,
               STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
                return ::CreateProcessW(program, command_line, nullptr, nullptr, FALSE, 0, nullptr,
                                        folder, startup, process);
            },
        .shell_execute = [](SHELLEXECUTEINFOW* info) { return ::ShellExecuteExW(info); },
    };
    return calls;
}

Result<HANDLE> start_through_shell(const SpawnOptions& options) {
    const auto program = wide(options.program);
    const auto parameters = wide(windows_arguments(options.args));
    const auto folder = wide(options.working_folder);
    ComApartment apartment;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Done when the call returns: the worker thread may end right after.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = own_window();
    info.lpVerb = L"open";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!process_start_calls().shell_execute(&info))
        return unexpected(Error{static_cast<int>(::GetLastError())});
    return info.hProcess;
}

} // namespace os::win32
