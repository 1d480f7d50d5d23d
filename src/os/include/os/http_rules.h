#pragma once
// What both HTTP back ends (http_curl.cpp, http_winhttp.cpp) decide alike, written once: which
// URLs may be fetched, where a redirect leads, and what the head of an answer says.

#include "os/http.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Redirects followed per request.
inline constexpr int max_redirects = 5;

// The absolute URL a Location header leads to from `base` (an absolute URL, a path on the same
// host, or one relative to `base`'s folder); nothing when it cannot be read.
std::optional<std::string> redirect_target(std::string_view base, std::string_view location);

// The head of an answer to a request from byte `from`, given its status and its Content-Length
// and Content-Range headers (empty when absent).
HttpHead read_head(int status, std::uint64_t from, std::string_view content_length,
                   std::string_view content_range);

} // namespace os
