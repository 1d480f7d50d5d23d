/*
 * Looks up one string value in the text of a Wine registry file, in a single pass over its lines.
 * A key line switches on or off whether the values after it count, and the first value with the
 * wanted name settles the answer. Names and values are unescaped into UTF-16, because a numeric
 * escape stands for one UTF-16 unit, and the found text is returned as WTF-8 so that lone
 * surrogates survive.
 */
#include "os/wine_registry.h"

#include "os/text.h"

namespace os {
namespace {

constexpr std::string_view header = "WINE REGISTRY Version 2\n";

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

bool is_octal_digit(char c) {
    return c >= '0' && c <= '7';
}

char16_t c_escape(char c) {
    switch (c) {
    case 'a':
        return u'\a';
    case 'b':
        return u'\b';
    case 'e':
        return 0x1b;
    case 'f':
        return u'\f';
    case 'n':
        return u'\n';
    case 'r':
        return u'\r';
    case 't':
        return u'\t';
    case 'v':
        return u'\v';
    default:
        return static_cast<unsigned char>(c); // "\\", "\"", "\[", "\]"
    }
}

// Reads the text up to the first unescaped `closing` and moves `rest` past that delimiter.
// Nothing when the delimiter never comes or an escape is incomplete.
std::optional<std::u16string> read_quoted(std::string_view& rest, char closing) {
    std::u16string text;
    // `plain_from` marks where the unconverted run of ordinary text begins. Converting whole runs
    // keeps multi-byte characters together, and the byte scan cannot stop inside one, since their
    // bytes are all 0x80 or above.
    std::size_t plain_from = 0, i = 0;
    auto take_plain = [&] { text += utf16_from_wtf8(rest.substr(plain_from, i - plain_from)); };
    while (i < rest.size() && rest[i] != closing) {
        if (rest[i] != '\\') {
            ++i;
            continue;
        }
        take_plain();
        if (++i == rest.size()) return std::nullopt;
        const char escape = rest[i++];
        if (escape == 'x') {
            unsigned unit = 0, digits = 0;
            // Takes one to four digits, so "\x4e2d" is the single unit 0x4E2D and a fifth digit
            // would be ordinary text. A character beyond 0xFFFF needs two escapes, one for each
            // surrogate.
            for (; digits < 4 && i < rest.size() && hex_digit(rest[i]); ++digits)
                unit = unit * 16 + *hex_digit(rest[i++]);
            if (digits == 0) return std::nullopt;
            text += static_cast<char16_t>(unit);
        } else if (is_octal_digit(escape)) {
            unsigned unit = static_cast<unsigned>(escape - '0');
            // The first digit is already taken, so at most two more follow: "\101" goes 1, 8, 65,
            // which is "A".
            for (int digits = 1; digits < 3 && i < rest.size() && is_octal_digit(rest[i]); ++digits)
                unit = unit * 8 + static_cast<unsigned>(rest[i++] - '0');
            text += static_cast<char16_t>(unit);
        } else {
            text += c_escape(escape);
        }
        plain_from = i;
    }
    if (i == rest.size()) return std::nullopt;
    take_plain();
    // `rest` moves only on success; callers go on reading right behind the delimiter.
    rest.remove_prefix(i + 1);
    return text;
}

// Only ASCII letters are folded; others must match in exact case.
char16_t ascii_lower_case(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower_case(a[i]) != ascii_lower_case(b[i])) return false;
    return true;
}

// What follows a value's name: '="text"' or '=str(2):"text"', and nothing after the text.
std::optional<RegistryString> string_value(std::string_view rest) {
    if (!rest.starts_with('=')) return std::nullopt;
    rest.remove_prefix(1);
    auto kind = RegistryStringKind::plain;
    if (rest.starts_with("str(2):")) {
        kind = RegistryStringKind::expandable;
        rest.remove_prefix(7);
    }
    if (!rest.starts_with('"')) return std::nullopt;
    rest.remove_prefix(1);
    auto text = read_quoted(rest, '"');
    if (!text || !rest.empty()) return std::nullopt;
    // What Windows programs see of a string ends at its first NUL.
    if (auto nul = text->find(u'\0'); nul != std::u16string::npos) text->resize(nul);
    return RegistryString{kind, wtf8_from_utf16(*text)};
}

} // namespace

std::optional<RegistryString> wine_registry_string(std::string_view file, std::string_view key,
                                                   std::string_view name) {
    if (!file.starts_with(header)) return std::nullopt;
    const auto wanted_key = utf16_from_wtf8(key);
    const auto wanted_name = utf16_from_wtf8(name);
    bool in_key = false;
    for (std::size_t start = header.size();;) {
        const auto end = file.find('\n', start);
        // The way out when nothing matched. A last line without a newline is not examined, even if
        // it holds the value.
        if (end == std::string_view::npos) return std::nullopt;
        auto line = file.substr(start, end - start);
        start = end + 1;
        if (line.starts_with('[')) {
            line.remove_prefix(1);
            auto path = read_quoted(line, ']');
            // Text after the closing bracket is ignored. A key line that cannot be read clears the
            // flag, so its values are not taken for those of the key before it.
            in_key = path && same_name(*path, wanted_key);
        } else if (in_key && line.starts_with('"')) {
            line.remove_prefix(1);
            // `line` now begins at the "=". A matching name ends the search even when its value is
            // not a string, and the result is then nothing.
            if (auto value_name = read_quoted(line, '"');
                value_name && same_name(*value_name, wanted_name))
                return string_value(line);
        }
    }
}

} // namespace os
