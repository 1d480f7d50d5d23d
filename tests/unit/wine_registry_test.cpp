#include "os/wine_registry.h"
#include "support/wine_user_reg.h"

#include <gtest/gtest.h>

namespace {

using os::RegistryStringKind;

// Keys as Wine 8 saved them after `wine reg add`, around the SAMP record
// "C:\Игры\GTA San Andreas\gta_sa.exe".
const std::string user_reg =
    test::wine_user_reg(R"("gta_sa_exe"="C:\\\x418\x433\x440\x44b\\GTA San Andreas\\gta_sa.exe")",
                        R"reg([Software\\Pro\]be\[x\\\x41a\x43b\x44e\x447] 1797388352
#time=1dd8d05b3ccd2b8
"v"="x"

[Software\\Probe] 1797388352
#time=1dd8d05b3ccd2b8
@="default"
"bin"=hex:41,42,43
"dw"=dword:00000005
"emoji"="C:\\\xd83c\xdfae\\\"q\\"
"expand"=str(2):"%ProgramFiles%\\GTA\\gta_sa.exe"
"hexnext"="C:\\\x0418a\\\x04161\\\x42fz\\gta_sa.exe"
"multi"=str(7):"a\0b\0"
"Na\"me"="x"

)reg");

// What the escaped record must decode to: \x418\x433\x440\x44b are the four letters of "Игры", and
// each doubled backslash becomes one.
const std::string samp_record = "C:\\Игры\\GTA San Andreas\\gta_sa.exe";

// An empty found means that the lookup must return nothing.
struct Lookup {
    const char* key;
    const char* name;
    std::optional<std::pair<RegistryStringKind, std::string>> found;
};

void expect_lookups(const std::string& file, std::initializer_list<Lookup> lookups) {
    for (const auto& l : lookups) {
        auto value = os::wine_registry_string(file, l.key, l.name);
        // Stops this helper at the first wrong presence, because the lines below read l.found and
        // are only valid when both sides hold a value.
        ASSERT_EQ(value.has_value(), l.found.has_value()) << l.key << " " << l.name;
        if (value) {
            EXPECT_EQ(value->kind, l.found->first) << l.key << " " << l.name;
            EXPECT_EQ(value->text, l.found->second) << l.key << " " << l.name;
        }
    }
}

auto plain(std::string text) {
    return std::optional(std::pair(RegistryStringKind::plain, std::move(text)));
}

// Key and value names match without regard to case, and escapes in them are decoded before the
// comparison: [Software\\Pro\]be\[x\\...] is found as Software\Pro]be[x\Ключ. An expandable string
// comes back marked as such, with %ProgramFiles% still unexpanded.
TEST(WineRegistry, ReadsStringsAsWineWritesThem) {
    expect_lookups(
        user_reg,
        {
            {"Software\\SAMP", "gta_sa_exe", plain(samp_record)},
            {"software\\samp", "GTA_SA_EXE", plain(samp_record)},
            {"Environment", "TEMP", plain("C:\\users\\root\\Temp")},
            {"Volatile Environment", "USERPROFILE", plain("C:\\users\\root")},
            // A hex digit after an escape makes Wine write all four digits.
            {"Software\\Probe", "hexnext", plain("C:\\Иa\\Ж1\\Яz\\gta_sa.exe")},
            // Outside the BMP: a surrogate pair, one escape each.
            {"Software\\Probe", "emoji", plain("C:\\\xF0\x9F\x8E\xAE\\\"q\\")},
            {"Software\\Probe", "Na\"me", plain("x")},
            {"Software\\Pro]be[x\\Ключ", "v", plain("x")},
            {"Software\\Probe", "expand",
             std::pair(RegistryStringKind::expandable, "%ProgramFiles%\\GTA\\gta_sa.exe")},
        });
}

// Values of other types count as absent, and so does the key's default value, written with @, when
// an empty name is asked for. Names and keys must match in full: neither gta_sa nor gta_sa_exe2
// finds gta_sa_exe, and SAMP alone does not stand for Software\SAMP.
TEST(WineRegistry, FindsNothingButAStringOfThatKeyAndName) {
    expect_lookups(user_reg, {
                                 {"Software\\Probe", "dw", std::nullopt},
                                 {"Software\\Probe", "bin", std::nullopt},
                                 {"Software\\Probe", "multi", std::nullopt},
                                 {"Software\\Probe", "", std::nullopt},
                                 {"Software\\SAMP", "gta_sa", std::nullopt},
                                 {"Software\\SAMP", "gta_sa_exe2", std::nullopt},
                                 {"Software", "gta_sa_exe", std::nullopt},
                                 {"Software\\Probe", "gta_sa_exe", std::nullopt},
                                 {"Environment", "USERPROFILE", std::nullopt},
                                 {"SAMP", "gta_sa_exe", std::nullopt},
                                 {"Software\\Wine\\AppDefaults", "gta_sa_exe", std::nullopt},
                             });
}

TEST(WineRegistry, AFileCutOffAnywhereInTheRecordHasNoRecord) {
    const auto line = user_reg.find("\"gta_sa_exe\"");
    const auto end = user_reg.find('\n', line);
    // The last turn, with cut equal to end, keeps the whole line but not its newline. That is
    // refused too, since without the newline a complete line cannot be told from one still being
    // written.
    for (auto cut = line; cut <= end; ++cut)
        EXPECT_EQ(os::wine_registry_string(user_reg.substr(0, cut), "Software\\SAMP", "gta_sa_exe"),
                  std::nullopt)
            << user_reg.substr(line, cut - line);
    // One character more, the newline, is enough, even though the rest of the file is absent.
    auto whole_line =
        os::wine_registry_string(user_reg.substr(0, end + 1), "Software\\SAMP", "gta_sa_exe");
    ASSERT_TRUE(whole_line);
    EXPECT_EQ(whole_line->text, samp_record);
}

// The doubled backslash in the key is how the file spells one separator, so this key is looked up
// as Software\SAMP.
std::string samp_file(const std::string& value_line) {
    return "WINE REGISTRY Version 2\n\n[Software\\\\SAMP] 1797388333\n" + value_line + "\n";
}

TEST(WineRegistry, MalformedLinesAndFilesHaveNoRecord) {
    const char* malformed[] = {
        R"("gta_sa_exe"="C:\\Games\\gta_sa.exe" trailing)",
        R"("gta_sa_exe"="C:\\Games\\gta_sa.exe)",
        R"("gta_sa_exe"="C:\\Games\\gta_sa.exe\")",
        R"("gta_sa_exe"="C:\\\xGames")",
        R"("gta_sa_exe"=C:\\Games\\gta_sa.exe)",
        R"("gta_sa_exe" = "C:\\Games\\gta_sa.exe")",
        R"("gta_sa_exe"=str(1):"C:\\Games\\gta_sa.exe")",
        R"("gta_sa_exe"=hex(1):43,00,3a,00,00,00)",
        (R"("gta_sa_exe"="C:\\Games\\gta_sa.exe")"
         "\r"),
    };
    for (const auto* line : malformed)
        EXPECT_EQ(os::wine_registry_string(samp_file(line), "Software\\SAMP", "gta_sa_exe"),
                  std::nullopt)
            << line;

    const auto good = samp_file(R"("gta_sa_exe"="C:\\Games\\gta_sa.exe")");
    ASSERT_TRUE(os::wine_registry_string(good, "Software\\SAMP", "gta_sa_exe"));
    for (const auto& other_format : {
             "REGEDIT4\n" + good.substr(good.find('\n') + 1),
             "Windows Registry Editor Version 5.00\r\n" + good.substr(good.find('\n') + 1),
             "\n" + good,
             std::string(),
         })
        EXPECT_EQ(os::wine_registry_string(other_format, "Software\\SAMP", "gta_sa_exe"),
                  std::nullopt)
            << other_format;
}

TEST(WineRegistry, EscapesDecodeAsWineReadsThem) {
    const std::pair<const char*, std::string> cases[] = {
        {R"("C:\\\x00410")", "C:\\A0"},  // four hex digits at most
        {R"("\x41\x042\x0043")", "ABC"}, // fewer when no hex digit follows
        {R"("\101\1010\7")", "AA0\a"},   // octal, three digits at most
        {R"("a\tb\nc\\d\"e\]f")", "a\tb\nc\\d\"e]f"},
        {R"("C:\\Games\0junk")", "C:\\Games"}, // a string ends at its first NUL
        {R"("\xd800")", "\xED\xA0\x80"},       // an unpaired surrogate is kept, in WTF-8
        {R"("C:\\Игры")", "C:\\Игры"},         // UTF-8 that Wine did not escape is read as such
        {R"("")", ""},
    };
    for (const auto& [quoted, text] : cases) {
        auto value = os::wine_registry_string(samp_file(std::string("\"gta_sa_exe\"=") + quoted),
                                              "Software\\SAMP", "gta_sa_exe");
        // An empty string is a value like any other, so the last case must be found and hold no
        // text.
        ASSERT_TRUE(value) << quoted;
        EXPECT_EQ(value->text, text) << quoted;
    }
}

} // namespace
