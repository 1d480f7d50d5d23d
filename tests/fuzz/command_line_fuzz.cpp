// Any argument list (NUL-separated in the input): the command line we build for the game gives
// exactly those arguments back when the C runtime splits it.
#include "os/command_line.h"
#include "support/crt_command_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string program = R"(C:\Games\GTA San Andreas\samp.exe)";
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), args.begin(), args.end());
    if (test::split_like_crt(os::windows_command_line(program, args)) != expected) std::abort();
    return 0;
}
