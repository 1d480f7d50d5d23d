#include "run.h"

#include <string>
#include <string_view>

int main(int argc, char** argv) {
    auto automation = host::Automation::off;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") {
            automation = host::Automation::on;
        } else {
            host::report_failure(("unknown argument " + std::string(argv[i])).c_str());
            return host::start_up_failure;
        }
    }
    return host::run(automation);
}
