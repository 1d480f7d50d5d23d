#pragma once
// The multiplayer client's own status query to a game server, over UDP: the request, the checks
// an answer must pass, and the texts in it. Nothing of an answer is trusted: its numbers and texts
// are all that is taken, and only from an answer that fits its own lengths.

#include "service/server_address.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace service {

// "SAMP", the server's IPv4 address, its port (little-endian) and the opcode 'i': 11 bytes.
std::string query_request(const std::array<std::uint8_t, 4>& ipv4, std::uint16_t port);

struct ServerState {
    bool password = false;
    std::uint16_t players = 0;
    std::uint16_t max_players = 0;
    std::string hostname;
    std::string mode;
    std::string language;
};

// An answer to `request`: it repeats the request's 11 bytes, then the password flag (1 byte),
// the players and the most players (uint16 LE each), then the hostname, game mode and language,
// each a uint32 LE length and that many bytes, and nothing after them. Nothing for anything else,
// for a length past the end, and for more players than the most.
std::optional<ServerState> read_query_answer(std::string_view request, std::string_view answer);

// A text of the server's: UTF-8 when it is valid UTF-8, else Windows-1251; control characters
// left out.
std::string server_text(std::string_view bytes);

struct ServerReport {
    // Nothing when the server did not answer (or could not be found).
    std::optional<ServerState> state;
    // From the datagram that was answered to the answer.
    std::chrono::milliseconds round_trip{0};
};

// Asks the server at `address` once: a host name is looked up with the system's resolver, then at
// most two datagrams go out 1 s apart, and the answer is waited for until 1 s after the last.
// Blocks for up to about 2 s (plus the lookup), so it runs off the window's thread; a stop request
// ends it within 0.1 s with no answer.
ServerReport query_server(const ServerAddress& address, std::stop_token stop);

} // namespace service
