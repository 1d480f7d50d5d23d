#pragma once

#include <string_view>

namespace host {

// Yes when the URI is the origin itself or a path on it. The origin must be followed by "/",
// "?", "#" or nothing, so neither "valdoro://app.other/" nor "valdoro://app@other/" passes.
bool is_on_origin(std::string_view uri, std::string_view origin);

} // namespace host
