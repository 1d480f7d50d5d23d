#include "wide_text.h"

#include "os/text.h"

#include <objbase.h>

namespace host::win32 {

// wchar_t is UTF-16 on Windows: the same code units as char16_t.
std::wstring wide(std::string_view utf8) {
    std::u16string text = os::utf16_from_wtf8(utf8);
    return {text.begin(), text.end()};
}

std::string utf8(std::wstring_view utf16) {
    std::u16string text(utf16.begin(), utf16.end());
    return os::utf8_from_wtf8(os::wtf8_from_utf16(text));
}

std::string taken_text(wchar_t* text) {
    std::string result = text ? utf8(text) : std::string();
    CoTaskMemFree(text);
    return result;
}

} // namespace host::win32
