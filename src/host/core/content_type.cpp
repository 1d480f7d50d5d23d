#include "host/content_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace host {

namespace {

struct Extension {
    std::string_view extension;
    std::string_view content_type;
};

constexpr Extension types[] = {
    {".html", "text/html"},        {".htm", "text/html"},       {".css", "text/css"},
    {".js", "text/javascript"},    {".mjs", "text/javascript"}, {".json", "application/json"},
    {".png", "image/png"},         {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},         {".webp", "image/webp"},     {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},      {".woff", "font/woff"},      {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},          {".otf", "font/otf"},        {".txt", "text/plain"},
    {".wasm", "application/wasm"},
};

} // namespace

std::string_view content_type_for(std::string_view path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string extension(path.substr(dot));
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& type : types)
        if (type.extension == extension) return type.content_type;
    return "application/octet-stream";
}

} // namespace host
