#pragma once
// Between the UTF-8 the launcher works in and the UTF-16 of Windows' and the engine's calls.

#include <string>
#include <string_view>

namespace host::win32 {

std::wstring wide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string utf8(std::wstring_view utf16);

// A text the engine handed over (allocated with CoTaskMemAlloc, nothing for none) as UTF-8; the
// text is freed.
std::string taken_text(wchar_t* text);

} // namespace host::win32
