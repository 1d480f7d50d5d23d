#include "elevation.h"

#include "os/command_line.h"
#include "os/os.h"
#include "os/text.h"

#include <objbase.h>

namespace host::win32 {
namespace {

std::wstring wide_path(std::string_view native) {
    auto text = os::utf16_from_wtf8(native);
    return {text.begin(), text.end()};
}

} // namespace

BOOL system_shell_execute(SHELLEXECUTEINFOW* info) {
    return ShellExecuteExW(info);
}

Expected<int, std::string> run_elevated(const std::string& program,
                                        const std::vector<std::string>& arguments, HWND owner,
                                        const ShellExecute& execute) {
    // The start may go through shell extensions, which want COM on the calling thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto file = wide_path(program);
    const auto parameters = wide_path(os::windows_arguments(arguments));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The process handle, to wait for; no message box of the system's own on failure; the start
    // done before the call returns; and no zone check: the launcher starts itself, which it runs
    // already, and a launcher unpacked from a downloaded zip carries the download's mark, whose
    // check would otherwise fail silently under SEE_MASK_FLAG_NO_UI.
    info.fMask =
        SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOZONECHECKS;
    info.hwnd = owner;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    Expected<int, std::string> outcome = unexpected(std::string());
    if (!execute(&info)) {
        DWORD error = GetLastError();
        outcome = unexpected(error == ERROR_CANCELLED
                                 ? std::string("запуск с правами администратора отменён")
                                 : "запуск с правами администратора: " +
                                       os::error_text(os::Error{static_cast<int>(error)}));
    } else if (!info.hProcess) {
        outcome = unexpected(std::string("запуск с правами администратора: процесс не найден"));
    } else {
        DWORD status = 0;
        WaitForSingleObject(info.hProcess, INFINITE);
        if (GetExitCodeProcess(info.hProcess, &status))
            outcome = static_cast<int>(status);
        else
            outcome = unexpected("запуск с правами администратора: " +
                                 os::error_text(os::Error{static_cast<int>(GetLastError())}));
        CloseHandle(info.hProcess);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return outcome;
}

} // namespace host::win32
