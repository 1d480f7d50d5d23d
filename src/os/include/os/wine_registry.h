#pragma once
// Reading a registry file as Wine saves it (the prefix's user.reg), as a pure function so that it
// is tested on every platform.
//
// Wine writes plain ASCII: one "[Key\\Path] stamp" line per key, then one line per value,
// '"name"="text"' for a string, '"name"=str(2):"text"' for an expandable one, other types in
// other notations. Inside quotes a backslash starts an escape: "\\", "\"", C escapes, octal, and
// "\x" with up to four hex digits for one UTF-16 code unit (everything outside ASCII).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// How much of a registry file is read: far more than a prefix's user.reg holds, little enough
// to read at every start.
inline constexpr std::size_t wine_registry_read_limit = 32 << 20;

enum class RegistryStringKind { plain, expandable };

struct RegistryString {
    RegistryStringKind kind;
    // WTF-8 (UTF-16 code units as Wine stored them), up to the first NUL.
    std::string text;
};

// The string value `name` of `key` (relative to the file's root, such as "Software\\Valdoro"),
// names compared without regard to ASCII case. Nothing when `file` is no registry file of
// Wine's, when the key or the value is missing, when the value is of another type, or when its
// line is malformed or cut off (a line counts only with its line break).
std::optional<RegistryString> wine_registry_string(std::string_view file, std::string_view key,
                                                   std::string_view name);

} // namespace os
