#include "os/udp_socket.h"

#include <cstring>
#include <utility>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace os {

namespace {

// Winsock wants one start per process before any call; it is never cleaned up, as the process
// may query until its end.
bool winsock_started() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

Unexpected<Error> last_socket_error() {
    return {Error{::WSAGetLastError()}};
}

sockaddr_in socket_address(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.address.data(), endpoint.address.size());
    return address;
}

} // namespace

std::optional<std::array<std::uint8_t, 4>> resolve_ipv4(const std::string& host) {
    if (!winsock_started()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    std::array<std::uint8_t, 4> address{};
    std::memcpy(address.data(), &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr,
                address.size());
    ::freeaddrinfo(found);
    return address;
}

Result<UdpSocket> UdpSocket::open() {
    if (!winsock_started()) return last_socket_error();
    SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET) return last_socket_error();
    return UdpSocket(static_cast<std::intptr_t>(handle));
}

Result<UdpSocket> UdpSocket::open_at(const Endpoint& local) {
    auto socket = open();
    if (!socket) return socket;
    auto address = socket_address(local);
    if (::bind(static_cast<SOCKET>(socket->handle_), reinterpret_cast<const sockaddr*>(&address),
               sizeof address) == SOCKET_ERROR)
        return last_socket_error();
    return socket;
}

Result<Endpoint> UdpSocket::local_endpoint() const {
    sockaddr_in address{};
    int size = sizeof address;
    if (::getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&address), &size) ==
        SOCKET_ERROR)
        return last_socket_error();
    Endpoint endpoint{{}, ntohs(address.sin_port)};
    std::memcpy(endpoint.address.data(), &address.sin_addr, endpoint.address.size());
    return endpoint;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, static_cast<std::intptr_t>(INVALID_SOCKET))) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

UdpSocket::~UdpSocket() {
    if (static_cast<SOCKET>(handle_) != INVALID_SOCKET) ::closesocket(static_cast<SOCKET>(handle_));
}

Result<void> UdpSocket::send_to(const Endpoint& to, std::string_view bytes) {
    auto address = socket_address(to);
    if (::sendto(static_cast<SOCKET>(handle_), bytes.data(), static_cast<int>(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR)
        return last_socket_error();
    return {};
}

Result<std::optional<Datagram>> UdpSocket::receive(std::chrono::milliseconds wait,
                                                   std::size_t limit) {
    WSAPOLLFD ready{static_cast<SOCKET>(handle_), POLLRDNORM, 0};
    int polled = ::WSAPoll(&ready, 1, static_cast<INT>(wait.count()));
    if (polled == SOCKET_ERROR) return last_socket_error();
    if (polled == 0) return std::optional<Datagram>();
    Datagram datagram;
    datagram.bytes.resize(limit);
    sockaddr_in from{};
    int from_size = sizeof from;
    int got =
        ::recvfrom(static_cast<SOCKET>(handle_), datagram.bytes.data(), static_cast<int>(limit), 0,
                   reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got == SOCKET_ERROR) {
        // A closed port answers with ICMP, which Windows reports on the next read; a datagram
        // longer than the buffer arrives cut, with WSAEMSGSIZE.
        int code = ::WSAGetLastError();
        if (code == WSAECONNRESET) return std::optional<Datagram>();
        if (code != WSAEMSGSIZE) return unexpected(Error{code});
        got = static_cast<int>(limit);
    }
    datagram.bytes.resize(static_cast<std::size_t>(got));
    if (from.sin_family != AF_INET) return std::optional<Datagram>();
    std::memcpy(datagram.from.address.data(), &from.sin_addr, datagram.from.address.size());
    datagram.from.port = ntohs(from.sin_port);
    return std::optional<Datagram>(std::move(datagram));
}

} // namespace os
