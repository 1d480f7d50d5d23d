#include "service/update_manifest.h"

#include "os/os.h"
#include "os/text.h"

#include <array>
#include <nlohmann/json.hpp>
#include <set>

namespace service {

namespace {

using Json = nlohmann::json;
using namespace std::chrono;

bool is_reserved_name(std::string_view component) {
    // Windows reserves the device names whatever extension follows, and ignores the blanks
    // before the extension.
    auto stem = component.substr(0, component.find('.'));
    while (stem.ends_with(' '))
        stem.remove_suffix(1);
    std::string upper;
    for (char c : stem)
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    static constexpr std::array<std::string_view, 4> devices = {"CON", "PRN", "AUX", "NUL"};
    for (auto device : devices)
        if (upper == device) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}

bool is_package_name(std::string_view component) {
    if (component.empty() || component == "." || component == "..") return false;
    if (component.ends_with('.') || component.ends_with(' ')) return false;
    for (unsigned char c : component)
        if (c < 0x20 || c == 0x7f ||
            std::string_view(":\\<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return !is_reserved_name(component);
}

// The path as Windows compares names: letters of either case are the same. Latin, Latin-1 and
// Cyrillic letters fold, which covers the names a package of this server holds.
std::u16string folded(std::string_view path) {
    auto text = os::utf16_from_wtf8(path);
    for (auto& c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'\u00c0' && c <= u'\u00de' && c != u'\u00d7') ||
            (c >= u'\u0410' && c <= u'\u042f'))
            c = static_cast<char16_t>(c + 0x20);
        else if (c >= u'\u0400' && c <= u'\u040f')
            c = static_cast<char16_t>(c + 0x50);
    }
    return text;
}

// A JSON string; invalid UTF-8 (never in a manifest read or a package path) as U+FFFD rather than
// an exception.
std::string json_text(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Unexpected<std::string> refused(const std::string& why) {
    return unexpected("manifest refused: " + why);
}

const Json* member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> unsigned_member(const Json& object, const char* key) {
    const auto* value = member(object, key);
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

std::optional<std::string> text_member(const Json& object, const char* key) {
    const auto* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

bool is_https_link(std::string_view link) {
    if (!link.starts_with("https://") || link.size() == 8) return false;
    for (unsigned char c : link)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

Expected<std::vector<ManifestFile>, std::string> read_files(const Json& files) {
    std::vector<ManifestFile> read;
    std::set<std::u16string> seen;
    for (const auto& entry : files) {
        if (!entry.is_object()) return refused("a file entry is not an object");
        auto path = text_member(entry, "path");
        auto size = unsigned_member(entry, "size");
        auto hex = text_member(entry, "sha256");
        if (!path || !size || !hex) return refused("a file entry lacks its path, size or sha256");
        auto hash = sha256_from_hex(*hex);
        if (!hash) return refused("not a SHA-256: " + json_text(*hex));
        if (!is_package_path(*path)) return refused("not a package path: " + json_text(*path));
        if (!seen.insert(folded(*path)).second) {
            for (const auto& earlier : read)
                if (earlier.path == *path) return refused("listed twice: " + json_text(*path));
            return refused("differs from another path only in case: " + json_text(*path));
        }
        read.push_back({std::move(*path), *size, *hash});
    }
    // A file cannot be where another file's folder is.
    for (const auto& file : read) {
        auto name = folded(file.path);
        for (auto slash = name.find(u'/'); slash != std::u16string::npos;
             slash = name.find(u'/', slash + 1))
            if (seen.contains(name.substr(0, slash)))
                return refused("a file where another file's folder is: " + json_text(file.path));
    }
    return read;
}

Expected<std::vector<ProfileNews>, std::string> read_news(const Json& news) {
    std::vector<ProfileNews> read;
    for (const auto& entry : news) {
        if (!entry.is_object()) return refused("a news entry is not an object");
        auto tag = text_member(entry, "tag");
        auto title = text_member(entry, "title");
        if (!tag || !title) return refused("a news entry lacks its tag or title");
        ProfileNews card{std::move(*tag), std::move(*title), {}};
        if (const auto* link = member(entry, "link"); link != nullptr && !link->is_null()) {
            if (!link->is_string() || !is_https_link(link->get<std::string>()))
                return refused("a news link is not an https:// link");
            card.url = link->get<std::string>();
        }
        read.push_back(std::move(card));
    }
    return read;
}

std::string two_digits(unsigned value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

} // namespace

bool is_package_path(std::string_view path) {
    if (path.empty() || !os::is_valid_utf8(path)) return false;
    for (;;) {
        auto slash = path.find('/');
        if (!is_package_name(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

std::string utc_time_text(sys_seconds time) {
    auto day = floor<days>(time);
    year_month_day date(day);
    hh_mm_ss clock(time - day);
    auto year = static_cast<int>(date.year());
    return two_digits(static_cast<unsigned>(year / 100)) + two_digits(static_cast<unsigned>(year)) +
           "-" + two_digits(static_cast<unsigned>(date.month())) + "-" +
           two_digits(static_cast<unsigned>(date.day())) + "T" +
           two_digits(static_cast<unsigned>(clock.hours().count())) + ":" +
           two_digits(static_cast<unsigned>(clock.minutes().count())) + ":" +
           two_digits(static_cast<unsigned>(clock.seconds().count())) + "Z";
}

std::optional<sys_seconds> read_utc_time(std::string_view text) {
    static constexpr std::string_view form = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != form.size()) return std::nullopt;
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != form[i])
            return std::nullopt;
    auto number = [&](std::size_t at, std::size_t digits) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        return value;
    };
    year_month_day date{year(static_cast<int>(number(0, 4))), month(number(5, 2)),
                        day(number(8, 2))};
    auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

Expected<Manifest, std::string> read_manifest(std::string_view json) {
    auto parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded()) return refused("not JSON");
    if (!parsed.is_object()) return refused("not a JSON object");
    Manifest manifest;
    auto format = unsigned_member(parsed, "format");
    if (!format) return refused("no format (a whole number)");
    if (*format != 1) return refused("format " + std::to_string(*format) + " is not known");
    auto version = unsigned_member(parsed, "version");
    if (!version) return refused("no version (a whole number, 0 or more)");
    manifest.version = *version;
    auto created = text_member(parsed, "created");
    if (!created || !read_utc_time(*created))
        return refused("no date it was created (YYYY-MM-DDTHH:MM:SSZ)");
    manifest.created = std::move(*created);
    auto expires = text_member(parsed, "expires");
    auto expiry = expires ? read_utc_time(*expires) : std::nullopt;
    if (!expiry) return refused("no date it expires (YYYY-MM-DDTHH:MM:SSZ)");
    manifest.expires = *expiry;
    const auto* files = member(parsed, "files");
    if (files == nullptr || !files->is_array()) return refused("no list of files");
    auto read = read_files(*files);
    if (!read) return unexpected(read.error());
    manifest.files = std::move(*read);
    if (const auto* news = member(parsed, "news"); news != nullptr) {
        if (!news->is_array()) return refused("the news are not a list");
        auto cards = read_news(*news);
        if (!cards) return unexpected(cards.error());
        manifest.news = std::move(*cards);
    }
    return manifest;
}

std::string write_manifest(const Manifest& manifest) {
    std::string text = "{\n";
    text += "  \"format\": " + std::to_string(manifest.format) + ",\n";
    text += "  \"version\": " + std::to_string(manifest.version) + ",\n";
    text += "  \"created\": " + json_text(manifest.created) + ",\n";
    text += "  \"expires\": " + json_text(utc_time_text(manifest.expires)) + ",\n";
    text += "  \"files\": [";
    const char* separator = "\n";
    for (const auto& file : manifest.files) {
        text += separator;
        text += "    {\"path\": " + json_text(file.path) +
                ", \"size\": " + std::to_string(file.size) + ", \"sha256\": \"" +
                to_hex(file.sha256) + "\"}";
        separator = ",\n";
    }
    text += manifest.files.empty() ? "],\n" : "\n  ],\n";
    text += "  \"news\": [";
    separator = "\n";
    for (const auto& card : manifest.news) {
        text += separator;
        text += "    {\"tag\": " + json_text(card.tag) + ", \"title\": " + json_text(card.title) +
                ", \"link\": " + (card.url ? json_text(*card.url) : "null") + "}";
        separator = ",\n";
    }
    text += manifest.news.empty() ? "]\n" : "\n  ]\n";
    text += "}\n";
    return text;
}

std::string object_path(const Sha256& hash) {
    auto hex = to_hex(hash);
    return "objects/" + hex.substr(0, 2) + "/" + hex;
}

std::string package_file(const std::string& package_folder, std::string_view path) {
    std::string joined = package_folder;
    while (!path.empty()) {
        const auto slash = path.find('/');
        joined = os::join(joined, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return joined;
}

} // namespace service
