#pragma once
// The front end (every file of ui/), compressed with Brotli into the program when it is built.
// Nothing of it is read from disk at run time.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct Asset {
    // The file's path below ui/, with "/" between parts and one leading "/".
    std::string_view key;
    // One Brotli stream.
    std::string_view compressed;
    // The file's own size.
    std::size_t size;
    std::string_view content_type;
};

// Every entry, as the build step wrote them.
std::span<const Asset> embedded_assets();

// The entry for a path; a path without the leading "/" gets one. The match is exact and
// case-sensitive: nothing is decoded, normalised or resolved.
const Asset* find_asset(std::string_view path);

// The file's bytes; nothing when the stream is damaged or not of the recorded size.
std::optional<std::string> decompress(const Asset& asset);

} // namespace host
