#pragma once
// The app's own origin on WebKitGTK, where the page and its pictures come from and nowhere else:
// the host answers its requests itself, so nothing on disk or on the network can ever pass for
// the app. WebKitGTK lets a program answer requests of a scheme of its own only (http is the
// engine's).

#include <string_view>

namespace host::gtk {

inline constexpr std::string_view app_scheme = "valdoro";
inline constexpr std::string_view app_origin = "valdoro://app";

} // namespace host::gtk
