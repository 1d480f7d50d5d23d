#include "service/server_query.h"

#include "os/os.h"
#include "os/text.h"

namespace service {

namespace {

constexpr std::size_t request_size = 11;

// Windows-1251's upper half as Unicode; 0 for its one unassigned byte (0x98).
constexpr char16_t cp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0 to 0xFF: А to я in order.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F};

// C0, DEL and C1.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Little-endian numbers of the answer, read forward; any read past the end spoils the reader.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint32_t number(std::size_t size) {
        if (!fits(size)) return 0;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < size; ++k)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + k]))
                     << (8 * k);
        at_ += size;
        return value;
    }

    std::string_view bytes(std::uint64_t size) {
        if (!fits(size)) return {};
        auto taken = bytes_.substr(at_, static_cast<std::size_t>(size));
        at_ += static_cast<std::size_t>(size);
        return taken;
    }

    bool whole() const { return good_ && at_ == bytes_.size(); }
    bool good() const { return good_; }

private:
    bool fits(std::uint64_t size) {
        good_ = good_ && size <= bytes_.size() - at_;
        return good_;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

} // namespace

std::string query_request(const std::array<std::uint8_t, 4>& ipv4, std::uint16_t port) {
    std::string request = "SAMP";
    for (auto byte : ipv4)
        request += static_cast<char>(byte);
    request += static_cast<char>(port & 0xFF);
    request += static_cast<char>(port >> 8);
    request += 'i';
    return request;
}

std::optional<ServerState> read_query_answer(std::string_view request, std::string_view answer) {
    if (request.size() != request_size || !answer.starts_with(request)) return std::nullopt;
    Reader reader(answer.substr(request_size));
    ServerState state;
    state.password = reader.number(1) != 0;
    state.players = static_cast<std::uint16_t>(reader.number(2));
    state.max_players = static_cast<std::uint16_t>(reader.number(2));
    for (auto* text : {&state.hostname, &state.mode, &state.language}) {
        auto length = reader.number(4);
        *text = server_text(reader.bytes(length));
    }
    if (!reader.whole() || state.players > state.max_players) return std::nullopt;
    return state;
}

std::string server_text(std::string_view bytes) {
    if (os::is_valid_utf8(bytes)) {
        // In valid UTF-8 a C0 control or DEL is one byte, a C1 control the two bytes C2 80 to C2
        // 9F.
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto byte = static_cast<unsigned char>(bytes[i]);
            // The continuation byte of valid UTF-8 is at least 80.
            if (byte == 0xC2 && i + 1 < bytes.size() &&
                static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
                ++i;
                continue;
            }
            if (byte >= 0x20 && byte != 0x7F) text += bytes[i];
        }
        return text;
    }
    std::u16string text;
    for (char byte : bytes) {
        auto b = static_cast<unsigned char>(byte);
        char16_t c = b < 0x80 ? b : cp1251[b - 0x80];
        if (c != 0 && !is_control(c)) text += c;
    }
    return os::wtf8_from_utf16(text);
}

ServerReport query_server(const ServerAddress& address, std::stop_token stop) {
    auto ipv4 = dotted_ipv4(address.host);
    if (!ipv4) {
        auto resolved = os::resolve_ipv4(address.host, stop);
        if (!resolved) return {};
        ipv4 = *resolved;
    }
    const auto request = query_request(*ipv4, address.port);
    const os::DatagramExchange exchange{
        .address = *ipv4,
        .port = address.port,
        .request = request,
        .accept =
            [&](std::string_view answer) { return read_query_answer(request, answer).has_value(); },
        .stop = std::move(stop)};
    auto answered = os::exchange_datagrams(exchange);
    if (!answered || !*answered) return {};
    return {read_query_answer(request, (*answered)->bytes), (*answered)->round_trip};
}

} // namespace service
