#include "os/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

sockaddr_in socket_address(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.address.data(), endpoint.address.size());
    return address;
}

} // namespace

std::optional<std::array<std::uint8_t, 4>> resolve_ipv4(const std::string& host) {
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
    int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return unexpected(Error{errno});
    return UdpSocket(handle);
}

Result<UdpSocket> UdpSocket::open_at(const Endpoint& local) {
    auto socket = open();
    if (!socket) return socket;
    auto address = socket_address(local);
    if (::bind(static_cast<int>(socket->handle_), reinterpret_cast<const sockaddr*>(&address),
               sizeof address) != 0)
        return unexpected(Error{errno});
    return socket;
}

Result<Endpoint> UdpSocket::local_endpoint() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return unexpected(Error{errno});
    Endpoint endpoint{{}, ntohs(address.sin_port)};
    std::memcpy(endpoint.address.data(), &address.sin_addr, endpoint.address.size());
    return endpoint;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

UdpSocket::~UdpSocket() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<void> UdpSocket::send_to(const Endpoint& to, std::string_view bytes) {
    auto address = socket_address(to);
    for (;;) {
        if (::sendto(static_cast<int>(handle_), bytes.data(), bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address) >= 0)
            return {};
        if (errno != EINTR) return unexpected(Error{errno});
    }
}

Result<std::optional<Datagram>> UdpSocket::receive(std::chrono::milliseconds wait,
                                                   std::size_t limit) {
    pollfd ready{static_cast<int>(handle_), POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
    if (polled < 0 && errno != EINTR) return unexpected(Error{errno});
    if (polled <= 0) return std::optional<Datagram>();
    Datagram datagram;
    datagram.bytes.resize(limit);
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    auto got = ::recvfrom(static_cast<int>(handle_), datagram.bytes.data(), limit, 0,
                          reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0) {
        // A closed port answers with ICMP, which the next read reports.
        if (errno == ECONNREFUSED || errno == EINTR || errno == EAGAIN)
            return std::optional<Datagram>();
        return unexpected(Error{errno});
    }
    datagram.bytes.resize(static_cast<std::size_t>(got));
    if (from.sin_family != AF_INET) return std::optional<Datagram>();
    std::memcpy(datagram.from.address.data(), &from.sin_addr, datagram.from.address.size());
    datagram.from.port = ntohs(from.sin_port);
    return std::optional<Datagram>(std::move(datagram));
}

} // namespace os
