#pragma once
// The app's own origin on WebView2, where the page and its pictures come from and nowhere else:
// the host answers its requests itself, so nothing on disk or on the network can ever pass for
// the app. WebView2 lets the host answer any http request, on every runtime and with no
// registration; the name valdoro.localhost is the machine's own and never reaches the network.

#include <string_view>

namespace host::win32 {

inline constexpr std::string_view app_origin = "http://valdoro.localhost";

} // namespace host::win32
