/*
 * Checks how strings pass between UTF-8, WTF-8 and UTF-16. The Utf8 tests cover the validity check
 * and the lossy repair of bad bytes; the Wtf8 tests send UTF-16 text, unpaired surrogates
 * included, to WTF-8 and from there either back unchanged or on to strict UTF-8.
 */
#include "os/text.h"

#include <gtest/gtest.h>

namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, TellsValidFromInvalid) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"GTA San Andreas", true},
        {"Игры\\GTA", true},
        {"\xF0\x9F\x8E\xAE", true},  // U+1F3AE
        {"\xFF", false},             // never a UTF-8 byte
        {"\xC0\xAF", false},         // overlong "/"
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xD0", false},             // cut off
        {"\xEF\xBB\xBF{}", true},    // a byte-order mark is valid text
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, LossyReplacesEachMaximalInvalidPart) {
    EXPECT_EQ(os::utf8_lossy("Игры"), "Игры");
    // The literal is split because b is a hexadecimal digit: written together, \xFFb would be read
    // as a single escape.
    EXPECT_EQ(os::utf8_lossy("a\xFF"
                             "b"),
              "a" + fffd + "b");
    // E2 82 is a correct start of a three-byte sequence, so both bytes count as one part and give
    // one replacement.
    EXPECT_EQ(os::utf8_lossy("\xE2\x82"), fffd); // one truncated sequence
    EXPECT_EQ(os::utf8_lossy("\xE2\x82"
                             "x"),
              fffd + "x");
    // After ED a second byte of A0 is not allowed, so no two of these bytes form a part and each
    // is replaced by itself.
    EXPECT_EQ(os::utf8_lossy("\xED\xA0\x80"), fffd + fffd + fffd);
    EXPECT_EQ(os::utf8_lossy("\xC0\xAF"), fffd + fffd);
}

TEST(Wtf8, RoundTripsEveryUtf16String) {
    const std::u16string cases[] = {
        u"",
        u"C:\\Games\\GTA San Andreas",
        u"C:\\Игры",
        u"\U0001F3AE",
        std::u16string(1, char16_t(0xD800)),                // lone high surrogate
        std::u16string{u'a', char16_t(0xDC00), u'b'},       // lone low surrogate
        std::u16string{char16_t(0xDC00), char16_t(0xD800)}, // reversed pair
    };
    for (const auto& text : cases)
        EXPECT_EQ(os::utf16_from_wtf8(os::wtf8_from_utf16(text)), text);
}

TEST(Wtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(os::utf8_from_wtf8(os::wtf8_from_utf16(u"C:\\Игры")), "C:\\Игры");
    EXPECT_EQ(os::utf8_from_wtf8(os::wtf8_from_utf16(std::u16string{u'a', char16_t(0xD800), u'b'})),
              "a" + fffd + "b");
    EXPECT_EQ(os::utf8_from_wtf8(os::wtf8_from_utf16(u"\U0001F3AE")), "\xF0\x9F\x8E\xAE");
}

} // namespace
