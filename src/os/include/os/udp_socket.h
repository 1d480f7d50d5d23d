#pragma once
// The few socket calls a datagram exchange needs, one back end per system (udp_socket_posix.cpp,
// udp_socket_win32.cpp), so that the exchange's timing and checks (udp_exchange.cpp) are written
// once.

#include "os/os.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

struct Endpoint {
    std::array<std::uint8_t, 4> address;
    std::uint16_t port;
    bool operator==(const Endpoint&) const = default;
};

struct Datagram {
    std::string bytes;
    Endpoint from;
};

// An IPv4 UDP socket, closed with the object.
class UdpSocket {
public:
    // On an address and port the system picks when it first sends.
    static Result<UdpSocket> open();
    // On `local` (port 0: one the system picks), where a peer can send first.
    static Result<UdpSocket> open_at(const Endpoint& local);
    Result<Endpoint> local_endpoint() const;
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    ~UdpSocket();

    Result<void> send_to(const Endpoint& to, std::string_view bytes);
    // The next datagram that arrives within `wait`, cut at `limit` bytes; nothing when none came.
    // A failure the peer caused (its port closed) reads as nothing too.
    Result<std::optional<Datagram>> receive(std::chrono::milliseconds wait, std::size_t limit);

private:
    explicit UdpSocket(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

} // namespace os
