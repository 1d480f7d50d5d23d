#pragma once
// A game server's address as the game takes it: "host" or "host:port".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// The port the multiplayer client uses when an address names none.
inline constexpr std::uint16_t game_port = 7777;

struct ServerAddress {
    // An IPv4 address in dotted decimal or a host name (letters, digits, hyphens, dots).
    std::string host;
    std::uint16_t port;
    bool operator==(const ServerAddress&) const = default;
};

// Nothing for a text that is neither form, or whose port is not 1 to 65535.
std::optional<ServerAddress> read_server_address(std::string_view text);

// The IPv4 address of a host in dotted decimal, as four bytes; nothing for a host name.
std::optional<std::array<std::uint8_t, 4>> dotted_ipv4(std::string_view host);

// "host : port", as the page shows an address.
std::string shown_address(const ServerAddress& address);

} // namespace service
