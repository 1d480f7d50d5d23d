// Stands in for samp.exe in the Windows tests. It writes where it was started and its arguments,
// as its C runtime parsed them, to the file that VALDORO_TEST_LAUNCH_RECORD names: the working
// folder, a NUL, then each argument (the program first) followed by a NUL. The record is written
// under another name and renamed into place, so a test never reads half of it.
#include "os/text.h"

#include <string>
#include <windows.h>

namespace {

std::string text(std::wstring_view wide) {
    return os::wtf8_from_utf16({reinterpret_cast<const char16_t*>(wide.data()), wide.size()});
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring record(32768, L'\0');
    record.resize(::GetEnvironmentVariableW(L"VALDORO_TEST_LAUNCH_RECORD", record.data(),
                                            static_cast<DWORD>(record.size())));
    if (record.empty()) return 2;
    std::wstring folder(32768, L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));

    std::string content = text(folder) + '\0';
    for (int i = 0; i < argc; ++i)
        content += text(argv[i]) + '\0';

    const std::wstring part = record + L".part";
    HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    bool complete =
        ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    ::CloseHandle(file);
    if (!complete || !::MoveFileExW(part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 1;
    return 0;
}
