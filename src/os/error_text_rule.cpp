#include "os/error_text_rule.h"

namespace os {

std::string render_error_text(std::string_view system_message, std::int64_t code) {
    while (!system_message.empty() &&
           (system_message.back() == ' ' || system_message.back() == '\n' ||
            system_message.back() == '\r'))
        system_message.remove_suffix(1);
    return std::string(system_message) + " (os error " + std::to_string(code) + ")";
}

} // namespace os
