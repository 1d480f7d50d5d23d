#pragma once
// Reading a command's arguments out of the page's argument object. The rejection texts are the
// ones the page's tools already know from other web-view shells, so they are kept word for word.

#include "expected/expected.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace host {

// "invalid type: <what the value is>, expected <expected>", e.g.
// "invalid type: integer `5`, expected a string".
std::string describe_mismatch(const nlohmann::json& value, std::string_view expected);

// The member `key` of `args` as a string, or the text the call is rejected with. An argument
// object that is not an object has no members.
Expected<std::string, std::string>
read_string_argument(const nlohmann::json& args, std::string_view command, std::string_view key);

} // namespace host
