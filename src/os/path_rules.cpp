#include "os/path_rules.h"

namespace os {
namespace {

bool is_windows_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_bare_drive(std::string_view folder) {
    return folder.size() == 2 && folder[1] == ':' &&
           ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
}

// Length of the part that no parent() may cut: "C:\", "\\server\share\", "\\?\C:\", "\".
std::size_t windows_root_length(std::string_view path) {
    auto skip_component = [&](std::size_t from) {
        while (from < path.size() && !is_windows_separator(path[from]))
            ++from;
        return from < path.size() ? from + 1 : from;
    };
    if (path.starts_with("\\\\?\\UNC\\")) return skip_component(skip_component(8));
    if (path.starts_with("\\\\?\\")) return skip_component(4);
    if (path.size() >= 2 && is_windows_separator(path[0]) && is_windows_separator(path[1]))
        return skip_component(skip_component(2));
    if (path.size() >= 2 && path[1] == ':')
        return path.size() >= 3 && is_windows_separator(path[2]) ? 3 : 2;
    if (!path.empty() && is_windows_separator(path[0])) return 1;
    return 0;
}

template <class IsSeparator>
std::optional<std::string> parent_of(std::string_view path, std::size_t root,
                                     IsSeparator is_separator) {
    std::size_t end = path.size();
    while (end > root && is_separator(path[end - 1]))
        --end;
    if (end <= root) return std::nullopt;
    while (end > root && !is_separator(path[end - 1]))
        --end;
    if (end == 0) return std::nullopt;
    while (end > root && is_separator(path[end - 1]))
        --end;
    return std::string(path.substr(0, end));
}

} // namespace

std::string join_posix(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!folder.empty() && folder.back() != '/') joined += '/';
    return joined += name;
}

std::string join_windows(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!folder.empty() && !is_windows_separator(folder.back()) && !is_bare_drive(folder))
        joined += '\\';
    return joined += name;
}

std::optional<std::string> parent_posix(std::string_view path) {
    return parent_of(path, path.starts_with('/') ? 1 : 0, [](char c) { return c == '/'; });
}

std::optional<std::string> parent_windows(std::string_view path) {
    return parent_of(path, windows_root_length(path), is_windows_separator);
}

bool is_absolute_posix(std::string_view path) {
    return path.starts_with('/');
}

bool is_absolute_windows(std::string_view path) {
    if (path.size() >= 2 && is_windows_separator(path[0]) && is_windows_separator(path[1]))
        return true;
    return path.size() >= 3 && is_bare_drive(path.substr(0, 2)) && is_windows_separator(path[2]);
}

bool holds_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

bool is_temporary_name(std::string_view name) {
    auto mark = name.find(temporary_mark);
    return mark != std::string_view::npos && mark + temporary_mark.size() < name.size();
}

} // namespace os
