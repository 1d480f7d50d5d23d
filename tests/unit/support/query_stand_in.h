#pragma once
// A stand-in game server on loopback for the status query: a UDP responder on a thread of its
// own that answers each request the way its case says.

#include "os/udp_socket.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace test {

// A well-formed answer to `request`.
std::string query_answer(const std::string& request, int players, int max_players,
                         const std::string& hostname, const std::string& mode = "Role Play",
                         const std::string& language = "Русский");

class QueryStandIn {
public:
    // What to do with the n-th request (counting from 0): send the datagrams it gives back from
    // the server's own socket (`from_server`) or from another port, after `delay_ms`, and then
    // the `later` ones.
    struct Reply {
        std::vector<std::string> datagrams;
        int delay_ms = 0;
        bool from_server = true;
        // Sent `later_ms` after the others, from the server's socket.
        std::vector<std::string> later = {};
        int later_ms = 0;
    };
    using Respond = std::function<Reply(const std::string& request, int n)>;

    explicit QueryStandIn(Respond respond);
    QueryStandIn(const QueryStandIn&) = delete;
    QueryStandIn& operator=(const QueryStandIn&) = delete;
    ~QueryStandIn();

    std::uint16_t port() const { return port_; }
    int requests() const { return requests_; }

private:
    os::UdpSocket server_;
    os::UdpSocket other_;
    std::uint16_t port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace test
