#pragma once
// A full Windows path on a drive letter, taken apart as a pure function so that it is tested on
// every platform: Wine keeps each drive as a link in the prefix, and the rest of the path is
// looked up below that link.

#include <optional>
#include <string>
#include <string_view>

namespace os {

struct DrivePath {
    // The drive's name as Wine's dosdevices folder has it: lower case, with its colon ("c:").
    std::string drive;
    // The components after the drive's root, joined with "/"; "." and ".." are resolved the way
    // Windows resolves them, so the path never climbs above the drive's root. Empty for the root.
    std::string rest;
};

// Nothing for a path that does not start at a drive's root: a relative path, "C:name", a UNC
// path. Both separators count.
std::optional<DrivePath> split_drive_path(std::string_view windows_path);

} // namespace os
