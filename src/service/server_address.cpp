#include "service/server_address.h"

#include <algorithm>
#include <charconv>

namespace service {

namespace {

// A number of up to `digits` decimal digits without a leading zero (but "0" itself) that is at
// most `largest`.
std::optional<unsigned> decimal(std::string_view text, std::size_t digits, unsigned largest) {
    if (text.empty() || text.size() > digits || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    unsigned value = 0;
    auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value > largest)
        return std::nullopt;
    return value;
}

bool is_label(std::string_view label) {
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return !label.empty() && label.size() <= 63 && alnum(label.front()) && alnum(label.back()) &&
           std::ranges::all_of(label, [&](char c) { return alnum(c) || c == '-'; });
}

bool is_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (std::size_t start = 0;;) {
        auto dot = host.find('.', start);
        if (!is_label(host.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

} // namespace

std::optional<std::array<std::uint8_t, 4>> dotted_ipv4(std::string_view host) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0, start = 0; i < bytes.size(); ++i) {
        auto dot = host.find('.', start);
        if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
        auto octet = decimal(host.substr(start, dot - start), 3, 255);
        if (!octet) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(*octet);
        start = dot + 1;
    }
    return bytes;
}

std::optional<ServerAddress> read_server_address(std::string_view text) {
    auto colon = text.rfind(':');
    auto host = text.substr(0, colon);
    std::uint16_t port = game_port;
    if (colon != std::string_view::npos) {
        auto number = decimal(text.substr(colon + 1), 5, 65535);
        if (!number || *number == 0) return std::nullopt;
        port = static_cast<std::uint16_t>(*number);
    }
    // All digits and dots must be a dotted address: 1.2.3.256 is no host name.
    bool numeric =
        std::ranges::all_of(host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    if (numeric ? !dotted_ipv4(host) : !is_host_name(host)) return std::nullopt;
    return ServerAddress{std::string(host), port};
}

std::string shown_address(const ServerAddress& address) {
    return address.host + " : " + std::to_string(address.port);
}

} // namespace service
