#include "support/crt_command_line.h"

namespace test {

std::vector<std::string> split_like_crt(std::string_view line) {
    std::vector<std::string> argv;
    std::size_t i = 0;
    auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };

    // The program name knows no escapes: a quoted one runs to the next quote.
    std::string program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !blank(i)); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            program += line[i];
    }
    argv.push_back(program);

    for (;;) {
        while (i < line.size() && blank(i))
            ++i;
        if (i >= line.size()) return argv;
        std::string arg;
        bool in_quotes = false;
        while (i < line.size() && (in_quotes || !blank(i))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\')
                ++backslashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    in_quotes = !in_quotes;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < line.size() && (in_quotes || !blank(i))) arg += line[i++];
            }
        }
        argv.push_back(arg);
    }
}

} // namespace test
