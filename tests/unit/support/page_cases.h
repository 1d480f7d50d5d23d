#pragma once
// The page's rules as every shell must carry them out, for any origin a shell serves the app on:
// which requests are answered from the asset table and which refused, and where the window may
// go. The core's test checks the rules (page_rules_test.cpp); a shell's test runs the same cases
// through its engine's binding.

#include <string>
#include <string_view>
#include <vector>

namespace test {

// The origin with its scheme's secure twin: "https://…" for "http://…", "valdoros://…" for
// "valdoro://…".
inline std::string secure_twin(std::string_view origin) {
    auto scheme_end = origin.find("://");
    return std::string(origin.substr(0, scheme_end)) + "s" + std::string(origin.substr(scheme_end));
}

struct AssetCase {
    std::string uri;
    // The asset table's key of what is served; nullptr: refused with 404.
    const char* asset;
    const char* type;
};

inline std::vector<AssetCase> asset_cases(std::string_view app) {
    const std::string origin(app);
    return {
        {origin + "/index.html", "/index.html", "text/html"},
        {origin + "/assets/bg.png", "/assets/bg.png", "image/png"},
        {origin + "/assets/hero.png?v=2#top", "/assets/hero.png", "image/png"},
        {origin + "/assets/missing.png", nullptr, nullptr},
        {origin + "/Index.html", nullptr, nullptr},
        {origin + "/", nullptr, nullptr},
        {origin, nullptr, nullptr},
        {origin + ".other/index.html", nullptr, nullptr},
        {origin + ":8080/index.html", nullptr, nullptr},
        {origin + "@other/index.html", nullptr, nullptr},
        {secure_twin(origin) + "/index.html", nullptr, nullptr},
        {"http://other.localhost/index.html", nullptr, nullptr},
        {"https://example.org/index.html", nullptr, nullptr},
        {"ws://example.org/index.html", nullptr, nullptr},
    };
}

struct NavigationCase {
    std::string uri;
    bool allowed;
};

inline std::vector<NavigationCase> navigation_cases(std::string_view app) {
    const std::string origin(app);
    return {
        {origin + "/index.html", true},
        {origin + "/index.html#again", true},
        {"https://example.org/", false},
        {origin + ".other/index.html", false},
        {secure_twin(origin) + "/index.html", false},
        {"http://localhost/index.html", false},
        {"file:///C:/Windows/win.ini", false},
        {"about:blank", false},
        {"", false},
    };
}

} // namespace test
