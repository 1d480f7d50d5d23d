#pragma once
// This launcher started again with administrator rights, through the system's consent prompt,
// and waited for.

#include "expected/expected.h"

#include <functional>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace host::win32 {

// ShellExecuteExW, or a test's stand-in for it: nobody answers the system's prompt in a test.
using ShellExecute = std::function<BOOL(SHELLEXECUTEINFOW* info)>;

BOOL system_shell_execute(SHELLEXECUTEINFOW* info);

// Starts `program` with `arguments` through `execute` with the verb runas, its prompt owned by
// `owner` (which may be nothing), and waits for it to end: its exit status, or the message why
// it did not run. The wait heeds no stop request: the program is another process, and killing
// it mid-file is worse than waiting.
Expected<int, std::string> run_elevated(const std::string& program,
                                        const std::vector<std::string>& arguments, HWND owner,
                                        const ShellExecute& execute = system_shell_execute);

} // namespace host::win32
