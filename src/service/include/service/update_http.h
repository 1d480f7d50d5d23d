#pragma once
// What the update asks of a mirror over HTTP, and how its failures read to the player.

#include "expected/expected.h"
#include "os/http.h"
#include "service/message.h"

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace service {

// Each request of the check, from the connection to the last byte.
inline constexpr std::chrono::milliseconds check_request_timeout{5000};
// A fetch that brings no byte for this long is given up, its bytes kept.
inline constexpr std::chrono::milliseconds fetch_stall_timeout{5000};

// Why a mirror brought nothing, as the player reads it (lower case, no full stop).
Message http_failure_reason(const os::HttpError& error);
Message http_status_reason(int status);

// The body of a small file (a manifest, a signature) in one request of at most
// check_request_timeout; `too_large` is the reason given for a body over `limit` bytes.
Expected<std::string, Message> fetch_text(os::HttpClient& client, const std::string& url,
                                          std::size_t limit, const Message& too_large,
                                          const std::stop_token& stop);

// The reasons of several mirrors, each told once, in the mirrors' order.
Message joined_reasons(const std::vector<Message>& reasons);

} // namespace service
