#include "support/query_stand_in.h"

#include <chrono>
#include <stdexcept>

namespace test {

namespace {

const os::Endpoint loopback{{127, 0, 0, 1}, 0};

os::UdpSocket opened(os::Result<os::UdpSocket> socket) {
    if (!socket) throw std::runtime_error("the stand-in server has no socket");
    return std::move(*socket);
}

std::string little_endian(std::uint32_t value, int size) {
    std::string bytes;
    for (int k = 0; k < size; ++k)
        bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
    return bytes;
}

} // namespace

std::string query_answer(const std::string& request, int players, int max_players,
                         const std::string& hostname, const std::string& mode,
                         const std::string& language) {
    std::string answer = request + '\0' + little_endian(players, 2) + little_endian(max_players, 2);
    for (const auto* text : {&hostname, &mode, &language})
        answer += little_endian(static_cast<std::uint32_t>(text->size()), 4) + *text;
    return answer;
}

QueryStandIn::QueryStandIn(Respond respond)
    : server_(opened(os::UdpSocket::open_at(loopback))),
      other_(opened(os::UdpSocket::open_at(loopback))) {
    port_ = server_.local_endpoint()->port;
    thread_ = std::thread([this, respond = std::move(respond)] {
        while (!stop_) {
            auto got = server_.receive(std::chrono::milliseconds(20), 4096);
            if (!got || !*got) continue;
            auto reply = respond((*got)->bytes, requests_++);
            if (reply.delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
            for (const auto& datagram : reply.datagrams)
                (void)(reply.from_server ? server_ : other_).send_to((*got)->from, datagram);
            if (!reply.later.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.later_ms));
            for (const auto& datagram : reply.later)
                (void)server_.send_to((*got)->from, datagram);
        }
    });
}

QueryStandIn::~QueryStandIn() {
    stop_ = true;
    thread_.join();
}

} // namespace test
