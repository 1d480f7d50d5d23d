#pragma once
// Text conversions as pure functions, tested on every platform.

#include <string>
#include <string_view>

namespace os {

bool is_valid_utf8(std::string_view bytes);

// Every invalid sequence becomes U+FFFD (one per maximal invalid subpart, as Unicode advises).
std::string utf8_lossy(std::string_view bytes);

// UTF-16 to WTF-8: unpaired surrogates are kept (encoded like other code points), so the result
// converts back to the same UTF-16.
std::string wtf8_from_utf16(std::u16string_view text);

// The inverse of wtf8_from_utf16 for any string it produced; other invalid bytes become U+FFFD.
std::u16string utf16_from_wtf8(std::string_view text);

// WTF-8 to UTF-8: every unpaired surrogate becomes U+FFFD.
std::string utf8_from_wtf8(std::string_view text);

} // namespace os
