#pragma once
// The update manifest a server team publishes (manifest.json): every file of the client package
// with its size and SHA-256, an ever-growing version, the date it expires, and the news cards.
// Objects are stored by hash: objects/ab/abcdef… (the hash's first two digits, then all 64).

#include "expected/expected.h"
#include "service/content_hash.h"
#include "service/profile.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

struct ManifestFile {
    // Relative to the package folder, '/' between components.
    std::string path;
    std::uint64_t size = 0;
    Sha256 sha256{};
};

struct Manifest {
    // Always 1: another format is refused.
    int format = 1;
    std::uint64_t version = 0;
    // "YYYY-MM-DDTHH:MM:SSZ", as written.
    std::string created;
    std::chrono::sys_seconds expires{};
    std::vector<ManifestFile> files;
    // Empty when the manifest brings none.
    std::vector<ProfileNews> news;
};

// The manifest in `json`, or why it is refused (for the log; the player sees a message of the
// update's own): not JSON, a member missing or of the wrong kind, another format, a path that
// is not a package path, two paths that differ only in case, a file listed twice, a file where
// another's folder is, a news link that is not https://.
Expected<Manifest, std::string> read_manifest(std::string_view json);

// The manifest as publishing writes it (members in a fixed order, one file per line).
std::string write_manifest(const Manifest& manifest);

// A path a package may hold on either system: valid UTF-8, relative, components between '/', no
// empty, "." or ".." component, no NUL, ':', '\\' or other character Windows refuses in a name
// (< > " | ? *), no control character, no name Windows reserves (CON, PRN, AUX, NUL, COM1–9,
// LPT1–9, with or without an extension) and no component ending in a dot or a blank.
bool is_package_path(std::string_view path);

// "YYYY-MM-DDTHH:MM:SSZ", the form of the manifest's dates; reading refuses any other text and any
// date or time that does not exist.
std::string utc_time_text(std::chrono::sys_seconds time);
std::optional<std::chrono::sys_seconds> read_utc_time(std::string_view text);

// "objects/ab/abcdef…": where the object with this hash lies below a mirror's URL.
std::string object_path(const Sha256& hash);

// Where a file of the manifest, or an object, lies below a folder: its '/'-separated path turned
// into the system's.
std::string package_file(const std::string& package_folder, std::string_view path);

} // namespace service
