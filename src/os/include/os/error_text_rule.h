#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// How both back ends show a failed system call: the system's message (UTF-8) without its
// trailing blanks and line breaks, then " (os error N)".
std::string render_error_text(std::string_view system_message, std::int64_t code);

// Codes of the launcher's own reasons (not_a_regular_file() and the like): negative and small,
// so that neither errno nor a Windows error code nor an HRESULT is one of them.
inline constexpr int own_code_not_a_regular_file = -2701;
inline constexpr int own_code_changed_while_copied = -2702;
inline constexpr int own_code_folder_busy = -2703;

// The short description of one of those codes; nothing for a system's code.
std::optional<std::string> own_error_text(std::int64_t code);

} // namespace os
