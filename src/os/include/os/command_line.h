#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// The command line CreateProcessW gets: the program in double quotes, then each argument after
// one blank, quoted so that the C runtime's parser gives back exactly these arguments.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

// The arguments alone, quoted the same way and one blank between them: the parameters that
// ShellExecuteExW passes on.
std::string windows_arguments(const std::vector<std::string>& args);

} // namespace os
