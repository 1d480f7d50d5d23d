#pragma once
// Path rules of both systems as pure functions, so each is tested on every platform; the back
// end picks its own.

#include <optional>
#include <string>
#include <string_view>

namespace os {

// One slash between folder and name; none after an empty folder or a trailing slash.
std::string join_posix(std::string_view folder, std::string_view name);

// One backslash between folder and name; none after an empty folder, a bare drive such as
// "C:", or a trailing backslash or slash.
std::string join_windows(std::string_view folder, std::string_view name);

// The path without its last component; nothing for "/" or a path without a slash.
std::optional<std::string> parent_posix(std::string_view path);

// The path without its last component, keeping the root's separator ("C:\a" gives "C:\");
// nothing for a root ("C:\", "\\server\share\") or a bare name.
std::optional<std::string> parent_windows(std::string_view path);

// A path that names the same place whatever the current folder: from "/" (POSIX); from a drive's
// root ("C:\", "C:/") or a server's share ("\\server\share") (Windows).
bool is_absolute_posix(std::string_view path);
bool is_absolute_windows(std::string_view path);

// A path with a NUL in it: C interfaces would read only the part before it.
bool holds_nul(std::string_view path);

// Temporary files of an atomic write are named ".valdoro-tmp-<unique part>" beside their target, a
// short name of fixed length whatever the target's, so a later write can tell them from the
// player's own files; those of earlier versions, "<target name>.valdoro-tmp-<unique part>", count
// as well.
inline constexpr std::string_view temporary_mark = ".valdoro-tmp-";
bool is_temporary_name(std::string_view name);

} // namespace os
