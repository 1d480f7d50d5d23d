#pragma once
// How the Windows back end starts a program. The two system calls go through a table, so that a
// test can answer for the system where Wine answers differently: Wine ignores a manifest's
// requestedExecutionLevel, which makes Windows refuse CreateProcessW with
// ERROR_ELEVATION_REQUIRED.

#include "os/os.h"

#include <functional>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace os::win32 {

// ERROR_ELEVATION_REQUIRED, which mingw-w64's winerror.h does not name.
inline constexpr DWORD error_elevation_required = 740;

struct ProcessStartCalls {
    // CreateProcessW with no handles inherited, no creation flags and the launcher's environment.
    std::function<BOOL(const wchar_t* program, wchar_t* command_line, const wchar_t* folder,
                       STARTUPINFOW* startup, PROCESS_INFORMATION* process)>
        create_process;
    std::function<BOOL(SHELLEXECUTEINFOW* info)> shell_execute;
};

// The table in force. A test swaps one entry and puts the old one back afterwards.
ProcessStartCalls& process_start_calls();

// The start of a program that CreateProcessW refused with ERROR_ELEVATION_REQUIRED (the program
// asks for administrator rights, by its manifest or by its compatibility flag): the same start
// through the shell, which shows the consent prompt over the launcher's window. A declined prompt
// fails with ERROR_CANCELLED. The started process's handle, for watching its exit; null when the
// shell handed the start to a program already running.
Result<HANDLE> start_through_shell(const SpawnOptions& options);

} // namespace os::win32
