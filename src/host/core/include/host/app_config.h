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

// The page and its pictures come from this origin and nowhere else; the host answers its
// requests itself, so nothing on disk or on the network can ever pass for the app. The page
// names no origin: each engine serves it where that engine can.
#ifdef _WIN32
// WebView2 lets the host answer any http request, on every runtime and with no registration;
// the name valdoro.localhost is the machine's own and never reaches the network.
inline constexpr std::string_view app_origin = "http://valdoro.localhost";
inline constexpr std::string_view start_page = "http://valdoro.localhost/index.html";
#else
// WebKitGTK lets a program answer requests of a scheme of its own only (http is the engine's).
inline constexpr std::string_view app_scheme = "valdoro";
inline constexpr std::string_view app_origin = "valdoro://app";
inline constexpr std::string_view start_page = "valdoro://app/index.html";
#endif

// The web view's storage and cache live in this folder under the user's data and cache folders.
inline constexpr std::string_view profile_folder = "valdoro";

// What the page may do with its window besides calling the launcher's commands.
extern const Grant page_grant;

} // namespace host::config
