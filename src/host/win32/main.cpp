#include "run.h"
#include "system_library.h"
#include "wide_text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

// A GUI program (no console); wmain, so that arguments arrive as the system has them.
int wmain(int argc, wchar_t** argv) {
    // Before anything can load a DLL by name.
    host::win32::load_dlls_from_system_folder_only();
    // A shortcut or a file manager may pass arguments of its own (a file, a URL): the launcher
    // opens all the same and names what it ignored. A program driving the launcher
    // (--automation) has nobody there to dismiss a message box.
    auto unattended = host::win32::Unattended::no;
    std::string ignored;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring_view(argv[i]) == L"--automation") {
            unattended = host::win32::Unattended::yes;
        } else {
            ignored += ignored.empty() ? "" : " ";
            ignored += host::win32::utf8(argv[i]);
        }
    }
    if (!ignored.empty()) {
        std::ranges::replace_if(
            ignored, [](char c) { return c == '\n' || c == '\r'; }, ' ');
        std::fprintf(stderr, "valdoro: ignoring unknown arguments: %s\n", ignored.c_str());
        std::fflush(stderr);
    }
    return host::win32::run(unattended);
}
