#include "host/session.h"
#include "shell.h"
#include "system_library.h"
#include "wide_text.h"

#include <string>
#include <vector>

// A GUI program (no console); wmain, so that arguments arrive as the system has them.
int wmain(int argc, wchar_t** argv) {
    // Before anything can load a DLL by name.
    host::win32::load_dlls_from_system_folder_only();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(host::win32::utf8(argv[i]));
    host::win32::Win32Shell shell;
    return host::run_launcher(shell, arguments);
}
