#pragma once
// What the page may load and where it may go, the same on every engine. A shell hands its
// engine's requests and navigations here with its own origin (its origin.h) and translates the
// answer into the engine's types; nothing of these rules is the shell's.

#include <string>
#include <string_view>

namespace host {

// The answer to one request of the engine for a file of the page.
struct AssetResponse {
    int status;
    std::string_view reason;
    // Also the one header the answer carries (what the page's own fetch() sees of it). No other
    // header: in particular no security policy, which would stop the page's inline style sheet
    // and script.
    std::string_view content_type;
    // The file's own bytes, decompressed; nothing for a refusal.
    std::string body;
};

// The file of the asset table that `uri` names on `origin`, with its content type (200);
// anything else, another path, another origin, the network, is refused (404, text/plain, no
// body), so the page never reaches anything but the app.
AssetResponse serve_asset(std::string_view uri, std::string_view origin);

enum class Navigation { allow, refuse };

// The window shows the app's pages and nothing else: a link or a script that leads away from
// `origin` goes nowhere.
Navigation navigation_to(std::string_view uri, std::string_view origin);

// Nor does it open other windows (a link with a target, window.open()): the launcher has one.
inline constexpr Navigation new_window = Navigation::refuse;

// The network's schemes: nothing the page asks for may leave the machine. An engine that takes
// blocking rules (WebKit's content rules) blocks these before any connection is made; an engine
// that hands every request to the host has serve_asset() refuse everything but the app.
inline constexpr std::string_view network_schemes[] = {"http", "https", "ws", "wss", "ftp"};

} // namespace host
