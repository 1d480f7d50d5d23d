#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// How both back ends show a failed system call: the system's message (UTF-8) without its
// trailing blanks and line breaks, then " (os error N)".
std::string render_error_text(std::string_view system_message, std::int64_t code);

} // namespace os
