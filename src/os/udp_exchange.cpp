#include "os/os.h"
#include "os/udp_socket.h"

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

namespace os {

namespace {

constexpr std::size_t answer_limit = 4096;
// How long a wait may go on before the stop request is looked at again.
constexpr std::chrono::milliseconds stop_check{100};

} // namespace

std::optional<std::array<std::uint8_t, 4>> resolve_ipv4(const std::string& host,
                                                        const std::stop_token& stop) {
    using Address = std::optional<std::array<std::uint8_t, 4>>;
    // Shared with the lookup's thread, which may outlive this call.
    auto answer = std::make_shared<std::promise<Address>>();
    auto found = answer->get_future();
    std::thread([host, answer] { answer->set_value(resolve_ipv4(host)); }).detach();
    while (found.wait_for(stop_check) != std::future_status::ready)
        if (stop.stop_requested()) return std::nullopt;
    return found.get();
}

Result<std::optional<DatagramAnswer>> exchange_datagrams(const DatagramExchange& exchange) {
    using Clock = std::chrono::steady_clock;
    auto socket = UdpSocket::open();
    if (!socket) return unexpected(socket.error());
    const Endpoint peer{exchange.address, exchange.port};
    for (int attempt = 0; attempt < exchange.attempts; ++attempt) {
        if (exchange.stop.stop_requested()) return std::optional<DatagramAnswer>();
        const auto sent = Clock::now();
        if (auto result = socket->send_to(peer, exchange.request); !result)
            return unexpected(result.error());
        const auto until = sent + exchange.interval;
        // Whatever else arrives meanwhile (a flood included) is read and dropped, never kept.
        for (auto now = sent; now < until; now = Clock::now()) {
            if (exchange.stop.stop_requested()) return std::optional<DatagramAnswer>();
            auto wait =
                std::min(std::chrono::ceil<std::chrono::milliseconds>(until - now), stop_check);
            auto datagram = socket->receive(wait, answer_limit);
            if (!datagram) return unexpected(datagram.error());
            if (!*datagram || (*datagram)->from != peer) continue;
            if (exchange.accept && !exchange.accept((*datagram)->bytes)) continue;
            return std::optional<DatagramAnswer>(DatagramAnswer{
                std::move((*datagram)->bytes),
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent)});
        }
    }
    return std::optional<DatagramAnswer>();
}

} // namespace os
