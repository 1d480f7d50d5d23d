#pragma once

#include <string>

namespace service {

// The exact Russian text the page shows for a failed command.
using Message = std::string;

} // namespace service
