#include "host/app_origin.h"

#include "host/app_config.h"

namespace host {

bool is_on_origin(std::string_view uri, std::string_view origin) {
    if (!uri.starts_with(origin)) return false;
    auto rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string start_page(std::string_view origin) {
    return std::string(origin) + std::string(config::start_path);
}

} // namespace host
