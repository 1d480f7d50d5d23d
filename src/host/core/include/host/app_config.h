#pragma once
// Who the application is, what its one window looks like and what the page in it may do. Fixed
// when the program is built; nothing reads or changes it at run time.

#include "host/grant.h"
#include "host/version.h"

#include <string_view>

namespace host::config {

inline constexpr std::string_view product_name = "Valdoro";
inline constexpr std::string_view identifier = "com.valdoro.launcher";

inline constexpr std::string_view window_label = "main";
inline constexpr std::string_view window_title = "Valdoro";
// Logical pixels: the inner area is width·s × height·s physical pixels at scale factor s.
inline constexpr int window_width = 1040;
inline constexpr int window_height = 600;

// The page the window opens, on the app's own origin. The origin is the shell's (its origin.h):
// each engine serves the app where that engine can.
inline constexpr std::string_view start_path = "/index.html";

// The web view's storage and cache live in this folder under the user's data and cache folders.
inline constexpr std::string_view profile_folder = "valdoro";

// What the page may do with its window besides calling the launcher's commands, for the pages of
// `origin`.
Grant page_grant(std::string_view origin);

} // namespace host::config
