#include "run.h"

#include <algorithm>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    // A shortcut or a file manager may pass arguments of its own (a file, a URL): the launcher
    // opens all the same and names what it ignored.
    auto automation = host::Automation::off;
    std::string ignored;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") {
            automation = host::Automation::on;
        } else {
            ignored += ignored.empty() ? "" : " ";
            ignored += argv[i];
        }
    }
    if (!ignored.empty()) {
        std::ranges::replace_if(
            ignored, [](char c) { return c == '\n' || c == '\r'; }, ' ');
        host::report_failure(("ignoring unknown arguments: " + ignored).c_str());
    }
    return host::run(automation);
}
