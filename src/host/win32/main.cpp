#include "host/session.h"
#include "os/system_library_win32.h"
#include "shell.h"
#include "wide_text.h"

#include <string>
#include <vector>

// A GUI program (no console); wmain, so that arguments arrive as the system has them.
int wmain(int argc, wchar_t** argv) {
    // Before anything can load a DLL by name.
    os::win32::keep_current_folder_out_of_dll_search();
    // The setup and the uninstaller look for it to ask the player to close the launcher before
    // they replace its files (packaging/setup.nsi). Held until the process ends; not a guard: a
    // second launcher opens the same one and runs.
    ::CreateMutexW(nullptr, FALSE, L"Local\\ValdoroLauncherRunning");
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(host::win32::utf8(argv[i]));
    host::win32::Win32Shell shell;
    return host::run_launcher(shell, arguments);
}
