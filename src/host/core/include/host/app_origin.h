#pragma once

#include <string>
#include <string_view>

namespace host {

// Yes when the URI is the origin itself or a path on it. The origin must be followed by "/",
// "?", "#" or nothing, so neither "valdoro://app.other/" nor "valdoro://app@other/" passes.
bool is_on_origin(std::string_view uri, std::string_view origin);

// The address the window opens: config::start_path on `origin`.
std::string start_page(std::string_view origin);

} // namespace host
