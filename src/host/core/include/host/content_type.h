#pragma once

#include <string_view>

namespace host {

// The content type a file of the front end is served with, from its name's extension.
std::string_view content_type_for(std::string_view path);

} // namespace host
