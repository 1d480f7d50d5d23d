#include "host/page_rules.h"

#include "host/app_origin.h"
#include "host/asset_table.h"

#include <optional>

namespace host {

namespace {

// The path of an app-origin URI as the asset table keys it ("/assets/bg.png"), without query or
// fragment; nothing for a URI on any other origin.
std::optional<std::string> asset_path(std::string_view uri, std::string_view origin) {
    if (!is_on_origin(uri, origin)) return std::nullopt;
    std::string_view rest = uri.substr(origin.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? std::string("/") : std::string(rest);
}

} // namespace

AssetResponse serve_asset(std::string_view uri, std::string_view origin) {
    auto path = asset_path(uri, origin);
    const Asset* asset = path ? find_asset(*path) : nullptr;
    auto bytes = asset ? decompress(*asset) : std::nullopt;
    if (!bytes) return {404, "Not Found", "text/plain", {}};
    return {200, "OK", asset->content_type, std::move(*bytes)};
}

Navigation navigation_to(std::string_view uri, std::string_view origin) {
    return is_on_origin(uri, origin) ? Navigation::allow : Navigation::refuse;
}

} // namespace host
