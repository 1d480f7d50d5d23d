/*
 * Pins down, with GoogleTest, which package paths are allowed, how UTC times are read and written,
 * and how an update manifest goes to JSON text and back. Refusals are tested with hand-written
 * JSON, since a bad document has to reach the reader exactly as spelled. Two small helpers build
 * that JSON around a good skeleton, so a case can spell out just the part it breaks. The round
 * trip instead starts from a filled struct, writes it, reads the text and compares the fields. The
 * tests share nothing but two constant hashes, so they can run in any order.
 */
#include "service/update_manifest.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using service::read_manifest;

// Both hashes must stay 64 hex digits: the tests dereference the result of sha256_from_hex without
// checking it. They must also differ from each other, because one case lists the same path under
// two hashes.
const std::string hash_a = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string hash_b = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A manifest with the given files member and news member (none when empty).
std::string manifest_with(const std::string& files, const std::string& news = "") {
    // Both arguments are pasted in as raw JSON, so a caller can pass an object or a broken entry
    // where an array belongs. The comma before "news" is added together with that member;
    // otherwise a manifest without news would end in a stray comma and fail as bad JSON.
    return R"({"format": 1, "version": 3, "created": "2027-01-03T10:00:00Z",
               "expires": "2027-04-03T10:00:00Z", "files": )" +
           files + (news.empty() ? "" : ", \"news\": " + news) + "}";
}

std::string file_entry(const std::string& path, const std::string& hash = hash_a) {
    // The path is not escaped here, so callers write it as JSON spells it. For example
    // "models\\\\a.dff" in C++ is models\\a.dff in the JSON, which the parser turns into
    // models\a.dff with one backslash. An unescaped backslash could fail as bad JSON and never
    // reach the path check.
    return R"({"path": ")" + path + R"(", "size": 1, "sha256": ")" + hash + "\"}";
}

TEST(PackagePath, IsRelativeAndNamesAFileOnEitherSystem) {
    // Several of these sit just outside a refused pattern. "a..b" has dots inside a name rather
    // than as a whole component, and "CONSOLE.txt", "com0", "LPT10" and "nul1.txt" merely resemble
    // the reserved device names.
    const char* accepted[] = {
        "samp.dll",
        "models/cars/a.dff",
        "cleo/deep/er/script.cs",
        ".hidden",
        "a..b",
        "CONSOLE.txt",
        "com0",
        "LPT10",
        "nul1.txt",
        "машины/Лада.dff",
        "a b/c d.txt",
    };
    for (const char* path : accepted)
        EXPECT_TRUE(service::is_package_path(path)) << path;
    // These are std::string rather than const char* because one holds a NUL: with its length of 3
    // given, "a\0b" keeps the bytes after it, where a C string would end at "a". Device names are
    // refused in either case, in any folder and with extensions, even with a blank before the dot
    // as in "prn .txt". A component may not end in a dot or a blank, also in the middle of a path.
    // The last two are not valid UTF-8: 0xff never occurs in it, and 0xd0 needs a second byte.
    const std::string refused[] = {
        "",           "/etc/passwd",
        "models/",    "models//a.dff",
        "./a",        "a/./b",
        "../a",       "a/../../b",
        "..",         "C:/Windows/a",
        "c:a",        "a\\b",
        "..\\a",      std::string("a\0b", 3),
        "a\nb",       "a\tb",
        "a\x7f",      "a<b",
        "a>b",        "a\"b",
        "a|b",        "a?b",
        "a*b",        "CON",
        "con",        "models/aux.dff",
        "Nul.tar.gz", "COM1",
        "lpt9.txt",   "prn .txt",
        "a.",         "a ",
        "models./a",  "\xff\xfe.dll",
        "\xd0",
    };
    for (const auto& path : refused)
        EXPECT_FALSE(service::is_package_path(path)) << path;
}

// The form is fixed at 20 characters with a final Z. 2028 is a leap year and 2027 is not, so 29
// February is read for the first and refused for the second. "+027" keeps the length right but
// puts a sign where a digit belongs, which a lenient number parser would take. Hour 24 and second
// 60 are refused as well, although ISO 8601 has uses for them.
TEST(UtcTime, ReadsAndWritesTheManifestsForm) {
    struct Case {
        const char* text;
        std::optional<sys_seconds> time;
    } cases[] = {
        {"2027-01-03T10:00:00Z", sys_days(2027y / 1 / 3) + 10h},
        {"1970-01-01T00:00:00Z", sys_seconds{}},
        {"2028-02-29T23:59:59Z", sys_days(2028y / 2 / 29) + 23h + 59min + 59s},
        {"9999-12-31T00:00:00Z", sys_days(9999y / 12 / 31)},
        {"2027-02-29T00:00:00Z", std::nullopt},
        {"2027-13-01T00:00:00Z", std::nullopt},
        {"2027-00-01T00:00:00Z", std::nullopt},
        {"2027-04-31T00:00:00Z", std::nullopt},
        {"2027-01-03T24:00:00Z", std::nullopt},
        {"2027-01-03T10:60:00Z", std::nullopt},
        {"2027-01-03T10:00:60Z", std::nullopt},
        {"2027-01-03T10:00:00", std::nullopt},
        {"2027-01-03T10:00:00+00:00", std::nullopt},
        {"2027-01-03 10:00:00Z", std::nullopt},
        {"2027-1-03T10:00:00Z", std::nullopt},
        {"+027-01-03T10:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing optionals covers both kinds of case: a refused text must give nullopt, an
        // accepted one the exact second.
        EXPECT_EQ(service::read_utc_time(c.text), c.time) << c.text;
        // Refused texts have no time to write back, and dereferencing an empty optional is
        // undefined.
        if (c.time) {
            EXPECT_EQ(service::utc_time_text(*c.time), c.text);
        }
    }
}

TEST(Manifest, WrittenAndReadBackIsTheSame) {
    service::Manifest manifest;
    // The largest 64-bit unsigned value, 2^64 - 1. It fits neither a signed 64-bit integer nor,
    // exactly, a double, so a reader that went through either would change it.
    manifest.version = 18446744073709551615u;
    // The creation date is held as text while the expiry is a time point, so the first must come
    // back character for character and the second as the same second.
    manifest.created = "2027-01-03T10:00:00Z";
    manifest.expires = sys_days(2027y / 4 / 3) + 10h;
    manifest.files = {
        {"models/cars/a.dff", 123, *service::sha256_from_hex(hash_a)},
        // Beyond 32 bits, and the most a size can be.
        {"models/gta3.img", 6000000000, *service::sha256_from_hex(hash_b)},
        {"big", 18446744073709551615u, *service::sha256_from_hex(hash_b)},
        {"машины/«Лада» и ёлка.txt", 0, *service::sha256_from_hex(hash_a)},
    };
    // The quotes inside the title must be escaped by the writer, or the text would not parse
    // again. The second card has no link, and must come back as nullopt rather than as an empty
    // text.
    manifest.news = {{"Новое", "Открытие \"карты\"", "https://example.ru/n/1"},
                     {"Скоро", "Без ссылки", std::nullopt}};
    auto text = service::write_manifest(manifest);
    auto read = read_manifest(text);
    // ASSERT ends the test here, because the lines below dereference the result. The written text
    // is printed too, since the fault may lie in the writer as well as the reader.
    ASSERT_TRUE(read) << read.error() << "\n" << text;
    EXPECT_EQ(read->format, 1);
    EXPECT_EQ(read->version, manifest.version);
    EXPECT_EQ(read->created, manifest.created);
    EXPECT_EQ(read->expires, manifest.expires);
    // The sizes must match before the loop indexes both lists. Comparing by position also requires
    // that the order of files survives.
    ASSERT_EQ(read->files.size(), manifest.files.size());
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
        EXPECT_EQ(read->files[i].path, manifest.files[i].path);
        EXPECT_EQ(read->files[i].size, manifest.files[i].size);
        EXPECT_EQ(read->files[i].sha256, manifest.files[i].sha256);
    }
    ASSERT_EQ(read->news.size(), 2u);
    EXPECT_EQ(read->news[0].title, "Открытие \"карты\"");
    EXPECT_EQ(read->news[0].url, "https://example.ru/n/1");
    EXPECT_EQ(read->news[1].url, std::nullopt);
    // One file per line, so a change of one file is one line of a diff.
    EXPECT_NE(
        text.find("\n    {\"path\": \"models/gta3.img\", \"size\": 6000000000, \"sha256\": \"" +
                  hash_b + "\"},\n"),
        std::string::npos)
        << text;

    service::Manifest empty;
    empty.created = "2027-01-03T10:00:00Z";
    // The reader refuses a manifest that lacks "files", so the writer has to put out the member
    // even when the list is empty.
    auto read_empty = read_manifest(service::write_manifest(empty));
    ASSERT_TRUE(read_empty) << read_empty.error();
    EXPECT_TRUE(read_empty->files.empty());
    EXPECT_TRUE(read_empty->news.empty());
}

TEST(Manifest, TakesWhatALaterWriterMayAdd) {
    // "mode" in the file entry and "signer" at the top are unknown to the reader and must be
    // skipped, not refused, while the format stays 1. This also shows that version 0 is valid and
    // that a missing "news" reads as an empty list.
    auto read = read_manifest(R"({"format": 1, "version": 0, "created": "2027-01-03T10:00:00Z",
        "expires": "2027-04-03T10:00:00Z", "files": [{"path": "a", "size": 1, "sha256": ")" +
                              hash_a + R"(", "mode": 420}], "signer": "team"})");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->files.size(), 1u);
    EXPECT_TRUE(read->news.empty());
}

TEST(Manifest, RefusesABadMember) {
    const std::string file = file_entry("a");
    // Numbers are tried just past their range: 18446744073709551616 is one more than the largest
    // value the round trip accepts. The bad hashes are 63 digits, then 64 with an "x" in front.
    // The repeated path carries another hash, so it is the path that makes a duplicate. Paths are
    // compared without regard to case, Cyrillic included; ё matters there because its capital lies
    // 0x50 below it in Unicode, not 0x20 as for м. "Models" clashes with the folder implied by
    // "models/cars/a.dff".
    struct Case {
        const char* what;
        std::string json;
    } cases[] = {
        {"not JSON", "{\"format\": 1,"},
        {"not JSON at all", ""},
        {"two JSON texts", manifest_with("[]") + "{}"},
        {"not an object", "[" + manifest_with("[]") + "]"},
        {"no format", R"({"version": 3, "created": "2027-01-03T10:00:00Z",
                          "expires": "2027-04-03T10:00:00Z", "files": []})"},
        {"another format", R"({"format": 2, "version": 3, "created": "2027-01-03T10:00:00Z",
                               "expires": "2027-04-03T10:00:00Z", "files": []})"},
        {"a format as text", R"({"format": "1", "version": 3, "created": "2027-01-03T10:00:00Z",
                                 "expires": "2027-04-03T10:00:00Z", "files": []})"},
        {"no version", R"({"format": 1, "created": "2027-01-03T10:00:00Z",
                           "expires": "2027-04-03T10:00:00Z", "files": []})"},
        {"a negative version", R"({"format": 1, "version": -1, "created": "2027-01-03T10:00:00Z",
                                   "expires": "2027-04-03T10:00:00Z", "files": []})"},
        {"a fractional version", R"({"format": 1, "version": 3.5,
            "created": "2027-01-03T10:00:00Z", "expires": "2027-04-03T10:00:00Z", "files": []})"},
        {"a version beyond 64 bits", R"({"format": 1, "version": 18446744073709551616,
            "created": "2027-01-03T10:00:00Z", "expires": "2027-04-03T10:00:00Z", "files": []})"},
        {"no expiry", R"({"format": 1, "version": 3, "created": "2027-01-03T10:00:00Z",
                          "files": []})"},
        {"an expiry that is no date", R"({"format": 1, "version": 3,
            "created": "2027-01-03T10:00:00Z", "expires": "2027-02-30T10:00:00Z", "files": []})"},
        {"an expiry as a number", R"({"format": 1, "version": 3,
            "created": "2027-01-03T10:00:00Z", "expires": 1800000000, "files": []})"},
        {"no creation date", R"({"format": 1, "version": 3, "expires": "2027-04-03T10:00:00Z",
                                 "files": []})"},
        {"no files", R"({"format": 1, "version": 3, "created": "2027-01-03T10:00:00Z",
                         "expires": "2027-04-03T10:00:00Z"})"},
        {"files as an object", manifest_with("{\"a\": " + file + "}")},
        {"a file that is a text", manifest_with("[\"a\"]")},
        {"a file without a path", manifest_with(R"([{"size": 1, "sha256": ")" + hash_a + "\"}]")},
        {"a file without a size", manifest_with(R"([{"path": "a", "sha256": ")" + hash_a + "\"}]")},
        {"a file without a hash", manifest_with(R"([{"path": "a", "size": 1}])")},
        {"a negative size",
         manifest_with(R"([{"path": "a", "size": -1, "sha256": ")" + hash_a + "\"}]")},
        {"a size beyond 64 bits", manifest_with(R"([{"path": "a", "size": 18446744073709551616,
                                                     "sha256": ")" +
                                                hash_a + "\"}]")},
        {"a size as text",
         manifest_with(R"([{"path": "a", "size": "1", "sha256": ")" + hash_a + "\"}]")},
        {"a short hash", manifest_with("[" + file_entry("a", hash_a.substr(1)) + "]")},
        {"a hash that is not hex",
         manifest_with("[" + file_entry("a", "x" + hash_a.substr(1)) + "]")},
        {"a path as a number",
         manifest_with(R"([{"path": 1, "size": 1, "sha256": ")" + hash_a + "\"}]")},
        {"a path out of the package", manifest_with("[" + file_entry("../samp.exe") + "]")},
        {"an absolute path", manifest_with("[" + file_entry("/etc/passwd") + "]")},
        {"a drive path", manifest_with("[" + file_entry("C:/samp.exe") + "]")},
        {"a backslash", manifest_with("[" + file_entry("models\\\\a.dff") + "]")},
        {"a NUL", manifest_with("[" + file_entry("a\\u0000.dll") + "]")},
        {"a reserved name", manifest_with("[" + file_entry("models/CON.txt") + "]")},
        {"an empty component", manifest_with("[" + file_entry("models//a.dff") + "]")},
        {"a dot component", manifest_with("[" + file_entry("models/./a.dff") + "]")},
        {"a file listed twice", manifest_with("[" + file + ", " + file_entry("a", hash_b) + "]")},
        {"paths that differ in case",
         manifest_with("[" + file_entry("Models/A.dff") + ", " + file_entry("models/a.dff") + "]")},
        {"Cyrillic paths that differ in case",
         manifest_with("[" + file_entry("Машины/ёж.dff") + ", " + file_entry("машины/Ёж.dff") +
                       "]")},
        {"a file where a folder is",
         manifest_with("[" + file_entry("models/cars/a.dff") + ", " + file_entry("Models") + "]")},
        {"news as an object", manifest_with("[]", R"({"tag": "a", "title": "b"})")},
        {"a news card without a title", manifest_with("[]", R"([{"tag": "a"}])")},
        {"a news card as text", manifest_with("[]", R"(["a"])")},
        {"a news link over http", manifest_with("[]", R"([{"tag": "a", "title": "b",
                                                           "link": "http://example.ru/"}])")},
        {"a news link with a blank", manifest_with("[]", R"([{"tag": "a", "title": "b",
                                                              "link": "https://a b/"}])")},
        {"a news link as a number",
         manifest_with("[]", R"([{"tag": "a", "title": "b", "link": 1}])")},
    };
    for (const auto& c : cases) {
        auto read = read_manifest(c.json);
        EXPECT_FALSE(read) << c.what;
        // EXPECT lets the loop go on after a wrongly accepted case, so the error is asked for only
        // when there is one. A refusal must also say why, though the wording is left open.
        if (!read) {
            EXPECT_FALSE(read.error().empty()) << c.what;
        }
    }
    // The fixtures above differ from a good manifest only where they say.
    EXPECT_TRUE(
        read_manifest(manifest_with("[" + file + ", " + file_entry("models/cars/a.dff") + "]",
                                    R"([{"tag": "a", "title": "b", "link": null}])")));
}

TEST(Manifest, ObjectPathIsTheHashBelowItsFirstTwoDigits) {
    // The file name keeps the full 64 digits; the leading "ba" is repeated as the folder, not cut
    // from the name.
    EXPECT_EQ(service::object_path(*service::sha256_from_hex(hash_a)), "objects/ba/" + hash_a);
}

} // namespace
