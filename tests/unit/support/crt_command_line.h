#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test {

// Splits a command line the way the Microsoft C runtime builds argv (program name first).
std::vector<std::string> split_like_crt(std::string_view line);

} // namespace test
