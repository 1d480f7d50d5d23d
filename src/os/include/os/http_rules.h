#pragma once
// What both HTTP back ends (http_curl.cpp, http_winhttp.cpp) decide alike, written once: which
// URLs may be fetched, where a redirect leads, and what the head of an answer says.

#include "os/http.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The statuses whose Location is followed.
bool is_redirect(int status);

// The absolute URL a Location header leads to from `base` (an absolute URL, a path on the same
// host, or one relative to `base`'s folder); nothing when it cannot be read.
std::optional<std::string> redirect_target(std::string_view base, std::string_view location);

// The head of an answer to a request from byte `from`, given its status and its Content-Length
// and Content-Range headers (empty when absent).
HttpHead read_head(int status, std::uint64_t from, std::string_view content_length,
                   std::string_view content_range);

// One request of a back end, without redirects: the final answer's head, or the URL a redirect
// names.
struct HttpAttempt {
    std::optional<HttpHead> head;
    std::optional<std::string> redirect;
};
using HttpDeadline = std::optional<std::chrono::steady_clock::time_point>;
using HttpAttemptFunction =
    std::function<Expected<HttpAttempt, HttpError>(const std::string& url, HttpDeadline deadline)>;

// HttpClient::get on a back end's `attempt`: redirects followed (at most 5) while each target is
// an allowed URL, the whole request's deadline kept across them.
Expected<HttpHead, HttpError> follow_redirects(const HttpGet& request, const std::stop_token& stop,
                                               const HttpAttemptFunction& attempt);

} // namespace os
