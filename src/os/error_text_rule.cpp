#include "os/error_text_rule.h"

#include "os/os.h"

namespace os {

std::string render_error_text(std::string_view system_message, std::int64_t code) {
    while (!system_message.empty() &&
           (system_message.back() == ' ' || system_message.back() == '\n' ||
            system_message.back() == '\r'))
        system_message.remove_suffix(1);
    return std::string(system_message) + " (os error " + std::to_string(code) + ")";
}

std::optional<std::string> own_error_text(std::int64_t code) {
    switch (code) {
    case own_code_not_a_regular_file:
        return "это не обычный файл";
    case own_code_changed_while_copied:
        return "файл пакета изменился во время копирования";
    case own_code_folder_busy:
        return "папка занята другим лаунчером";
    default:
        return std::nullopt;
    }
}

Error not_a_regular_file() {
    return Error{own_code_not_a_regular_file};
}

Error changed_while_copied() {
    return Error{own_code_changed_while_copied};
}

Error folder_busy() {
    return Error{own_code_folder_busy};
}

} // namespace os
