#include "os/drive_path.h"

#include <vector>

namespace os {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<DrivePath> split_drive_path(std::string_view windows_path) {
    if (windows_path.size() < 3 || !is_ascii_letter(windows_path[0]) || windows_path[1] != ':' ||
        !is_separator(windows_path[2]))
        return std::nullopt;
    std::vector<std::string_view> components;
    for (std::size_t start = 3; start <= windows_path.size();) {
        std::size_t end = start;
        while (end < windows_path.size() && !is_separator(windows_path[end]))
            ++end;
        auto component = windows_path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    DrivePath split{{lower_case(windows_path[0]), ':'}, {}};
    for (auto component : components) {
        if (!split.rest.empty()) split.rest += '/';
        split.rest += component;
    }
    return split;
}

} // namespace os
