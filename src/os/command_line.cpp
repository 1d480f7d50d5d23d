#include "os/command_line.h"

namespace os {
namespace {

void append_argument(std::string& line, std::string_view arg) {
    bool quote = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them: then each one is doubled
        // and the quote itself is escaped.
        if (c == '"') line.append(backslashes + 1, '\\');
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(quote ? backslashes * 2 : backslashes, '\\');
    if (quote) line += '"';
}

} // namespace

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
    std::string line = "\"";
    line += program;
    line += '"';
    if (!args.empty()) line += ' ' + windows_arguments(args);
    return line;
}

std::string windows_arguments(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) {
        if (&arg != &args.front()) line += ' ';
        append_argument(line, arg);
    }
    return line;
}

} // namespace os
