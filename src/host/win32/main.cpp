#include "run.h"
#include "wide_text.h"

#include <cstdio>
#include <string_view>

// A GUI program (no console); wmain so that arguments arrive as the system has them.
int wmain(int argc, wchar_t** argv) {
    auto unattended = host::win32::Unattended::no;
    for (int i = 1; i < argc; ++i) {
        // A program driving the launcher: nobody is there to dismiss a message box.
        if (std::wstring_view(argv[i]) == L"--automation") {
            unattended = host::win32::Unattended::yes;
        } else {
            std::fprintf(stderr, "valdoro: unknown argument %s\n",
                         host::win32::utf8(argv[i]).c_str());
            return host::win32::start_up_failure;
        }
    }
    return host::win32::run(unattended);
}
