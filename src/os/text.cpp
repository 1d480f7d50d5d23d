/*
 * Converts between UTF-8, WTF-8 and UTF-16 and checks UTF-8. A single decoder serves the check and
 * the conversions that read bytes; its flag decides whether surrogates count as valid. Conversions
 * do not fail: invalid bytes turn into U+FFFD, while a lone surrogate passes from UTF-16 to WTF-8
 * and back unchanged.
 */
#include "os/text.h"

#include <cstdint>
#include <optional>

namespace os {
namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// One code point at the front of `bytes`. Surrogate code points (ED A0..BF xx) are decoded
// only when `allow_surrogates` is set; the result is nothing for an invalid sequence, and
// `length` then tells how many bytes form the maximal invalid subpart.
std::optional<Decoded> decode(std::string_view bytes, bool allow_surrogates,
                              std::size_t& invalid_length) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Read without a size check, so `bytes` must not be empty; both callers loop only while text
    // is left.
    std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length;
    char32_t code_point;
    // These bounds apply to the second byte alone. E0 and F0 raise the lower one to refuse
    // overlong forms, F4 lowers the upper one to stay within 0x10FFFF, and ED lowers it to keep
    // out surrogates. For E2 82 AC the code point grows from 0x2 to 0x82 to 0x20AC.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED && !allow_surrogates) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        invalid_length = 1;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size() || byte(i) < (i == 1 ? low : 0x80) ||
            byte(i) > (i == 1 ? high : 0xBF)) {
            // The offending byte is not counted, because it may start the next character: E2 82 41
            // gives 2 here, and the "A" is then decoded normally. The value is at least 1, so a
            // caller that skips this many bytes always advances.
            invalid_length = i;
            return std::nullopt;
        }
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    return Decoded{code_point, length};
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Calls `emit` for every code point of WTF-8 (or UTF-8) text, U+FFFD for invalid bytes.
template <class Emit>
void for_each_code_point(std::string_view text, bool allow_surrogates, Emit emit) {
    while (!text.empty()) {
        std::size_t invalid_length = 0;
        if (auto d = decode(text, allow_surrogates, invalid_length)) {
            emit(d->code_point);
            text.remove_prefix(d->length);
        } else {
            emit(replacement);
            text.remove_prefix(invalid_length);
        }
    }
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t invalid_length = 0;
        auto d = decode(bytes, false, invalid_length);
        if (!d) return false;
        bytes.remove_prefix(d->length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    for_each_code_point(bytes, false, [&](char32_t c) { append_utf8(out, c); });
    return out;
}

std::string wtf8_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
        // skips this branch and is written as a three-byte sequence.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

std::u16string utf16_from_wtf8(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: no sequence yields more units than it has bytes, as four bytes
    // give two units.
    out.reserve(text.size());
    for_each_code_point(text, true, [&](char32_t c) {
        // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower
        // ten bits DE00. Surrogate code points fit in one unit and take the other branch.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    });
    return out;
}

std::string utf8_from_wtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Surrogates are accepted while decoding so that each becomes a single U+FFFD; refused there,
    // its three bytes would give three.
    for_each_code_point(text, true,
                        [&](char32_t c) { append_utf8(out, is_surrogate(c) ? replacement : c); });
    return out;
}

} // namespace os
