#include "service/server_query.h"
#include "support/query_stand_in.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using service::ServerState;

// The answer tests share this request. An answer has to begin with the same eleven bytes to be
// taken.
const std::string request = service::query_request({127, 0, 0, 1}, 7777);

// Low byte first: 7777 is 0x1E61 and gives 61 1E. The braces build the string from two characters,
// so a zero byte is kept as one of them.
std::string le16(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
// Low half first, each half low byte first: 99 gives 63 00 00 00.
std::string le32(std::uint32_t value) {
    return le16(static_cast<int>(value & 0xFFFF)) + le16(static_cast<int>(value >> 16));
}

TEST(QueryRequest, IsSampTheAddressThePortLittleEndianAndI) {
    // The length is given because the address has a zero byte; without it the string would end
    // after CB. The layout is four letters, four address bytes, two port bytes and the opcode,
    // eleven in all.
    EXPECT_EQ(service::query_request({203, 0, 113, 7}, 7777),
              std::string("SAMP\xCB\x00\x71\x07\x61\x1E"
                          "i",
                          11));
    // Skips the four letters and the four address bytes. The two bytes of 0xABCD differ, so a
    // swapped order would show.
    EXPECT_EQ(service::query_request({1, 2, 3, 4}, 0xABCD).substr(8), "\xCD\xAB"
                                                                      "i");
}

// The lengths inside an answer must use up its bytes exactly: one too few or one too many refuses
// it. The counts are checked against each other too, so 65535 players of 65535 pass and 65535 of
// 1000 do not.
TEST(QueryAnswer, TakesOnlyAnAnswerThatFitsItsOwnLengths) {
    // After the eleven echoed bytes come one password byte, two bytes of players, two of seats,
    // then three texts, each after a four-byte length. Cutting at 14 therefore leaves the players
    // but not the seats.
    const auto good = test::query_answer(request, 123, 1000, "Valdoro RP | Сервер 1");
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::uint16_t> players;
    } cases[] = {
        {"well formed", good, 123},
        {"empty texts", test::query_answer(request, 0, 0, "", "", ""), 0},
        {"every seat taken", test::query_answer(request, 65535, 65535, "x"), 65535},
        {"more players than seats", test::query_answer(request, 65535, 1000, "x"), std::nullopt},
        {"nothing", "", std::nullopt},
        {"the request alone", request, std::nullopt},
        {"another port echoed",
         test::query_answer(service::query_request({127, 0, 0, 1}, 7778), 1, 2, "x"), std::nullopt},
        {"another opcode", request.substr(0, 10) + "c" + good.substr(11), std::nullopt},
        {"cut in the counts", good.substr(0, 14), std::nullopt},
        {"cut in a text", good.substr(0, good.size() - 1), std::nullopt},
        {"a byte after the end", good + "x", std::nullopt},
        {"a hostname length past the end",
         request + '\0' + le16(1) + le16(2) + le32(0xFFFFFFFF) + "x", std::nullopt},
        {"a language length one past the end",
         request + '\0' + le16(1) + le16(2) + le32(1) + "h" + le32(1) + "m" + le32(2) + "l",
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto state = service::read_query_answer(request, c.answer);
        EXPECT_EQ(state.has_value(), c.players.has_value()) << c.name;
        // Both sides are tested before either is read, so a mismatch is reported by the line above
        // instead of by reading an empty optional.
        if (state && c.players) {
            EXPECT_EQ(state->players, *c.players) << c.name;
        }
    }
    auto state = service::read_query_answer(request, good);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->password);
    EXPECT_EQ(state->max_players, 1000);
    EXPECT_EQ(state->hostname, "Valdoro RP | Сервер 1");
    EXPECT_EQ(state->mode, "Role Play");
    EXPECT_EQ(state->language, "Русский");
}

// UTF-8 is tried on the whole text first, and one bad byte sends all of it to Windows-1251. In
// "\xE9t\xE9" the first byte would open a longer sequence that "t" cannot continue, so both E9
// bytes become "й". Controls are dropped after that choice, without a space in their place; 0x98,
// which has no character in Windows-1251, goes as well.
TEST(ServerText, IsUtf8WhenValidElseWindows1251WithoutControls) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"Valdoro RP", "Valdoro RP"},
        {"Сервер №1", "Сервер №1"},
        // "Сервер №1" in Windows-1251.
        {"\xD1\xE5\xF0\xE2\xE5\xF0 \xB9"
         "1",
         "Сервер №1"},
        {"\xC0\xFF\xA8\xB8", "АяЁё"},
        {"a\x98z", "az"},
        {"line\nbreak\ttab\x1B[31m\x7F", "linebreaktab[31m"},
        // U+0085 (a C1 control) as UTF-8, and a text that is not UTF-8 for one byte.
        {"a\xC2\x85z", "az"},
        {"\xE9t\xE9", "йtй"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service::server_text(c.bytes), c.text) << c.bytes;
}

// What one query of the stand-in gave and how long it took.
struct Outcome {
    std::optional<ServerState> state;
    std::chrono::milliseconds took;
    int requests;
};

Outcome ask(const test::QueryStandIn::Respond& respond) {
    test::QueryStandIn server(respond);
    auto started = Clock::now();
    auto report = service::query_server({"127.0.0.1", server.port()}, {});
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return {report.state, took, server.requests()};
}

std::string answer_to(const std::string& got) {
    return test::query_answer(got, 45, 1000, "Valdoro RP");
}

using Reply = test::QueryStandIn::Reply;

TEST(QueryServer, AStandInOnLoopbackAnswersFromATable) {
    struct Case {
        const char* name;
        test::QueryStandIn::Respond respond;
        std::optional<int> players;
        int requests;
    } cases[] = {
        {"answers at once", [](auto& got, int) { return Reply{{answer_to(got)}}; }, 45, 1},
        {"silent", [](auto&, int) { return Reply{}; }, std::nullopt, 2},
        {"answers the second request only",
         [](auto& got, int n) { return n == 0 ? Reply{} : Reply{{answer_to(got)}}; }, 45, 2},
        {"late, after the wait is over",
         [](auto& got, int n) {
             // The reply is held for 2700 ms, past the 2600 ms that a query may take, so it comes
             // too late to be used.
             return n == 0 ? Reply{{answer_to(got)}, 2700} : Reply{};
         },
         std::nullopt, 1},
        {"from another port",
         [](auto& got, int) {
             // The answer is well formed; only the port it is sent from is wrong.
             return Reply{{answer_to(got)}, 0, false};
         },
         std::nullopt, 2},
        {"truncated", [](auto& got, int) { return Reply{{answer_to(got).substr(0, 20)}}; },
         std::nullopt, 2},
        {"a length past the end",
         [](auto& got, int) { return Reply{{got + '\0' + le16(1) + le16(2) + le32(99) + "x"}}; },
         std::nullopt, 2},
        {"65,535 players of 65,535",
         [](auto& got, int) { return Reply{{test::query_answer(got, 65535, 65535, "x")}}; }, 65535,
         1},
        {"65,535 players of 1,000",
         [](auto& got, int) { return Reply{{test::query_answer(got, 65535, 1000, "x")}}; },
         std::nullopt, 2},
        // More junk than the socket's buffer holds: what overflows is the system's to drop, and
        // the answer that follows a moment later is still taken.
        {"a flood of junk, then the answer",
         [](auto& got, int) {
             // Each junk datagram begins with the right eleven bytes and fails on what follows
             // them. The real answer is sent 200 ms later, well before a second request is due,
             // which is why one request is expected.
             Reply reply{std::vector<std::string>(3000, got + "junk")};
             reply.later = {answer_to(got)};
             reply.later_ms = 200;
             return reply;
         },
         45, 1},
        {"a flood of answers to another request",
         [](auto&, int) {
             return Reply{std::vector<std::string>(
                 3000, answer_to(service::query_request({10, 0, 0, 1}, 7777)))};
         },
         std::nullopt, 2},
    };
    for (const auto& c : cases) {
        auto outcome = ask(c.respond);
        EXPECT_EQ(outcome.state.has_value(), c.players.has_value()) << c.name;
        if (outcome.state && c.players) {
            EXPECT_EQ(outcome.state->players, *c.players) << c.name;
        }
        // Two datagrams 1 s apart and 1 s after the last, never more.
        EXPECT_LE(outcome.took, 2600ms) << c.name;
        // Without a usable answer the query has to wait its full two seconds; a bad datagram must
        // not end it early. The limit is 100 ms lower to allow for timer rounding.
        if (!c.players) {
            EXPECT_GE(outcome.took, 1900ms) << c.name;
        }
        EXPECT_EQ(outcome.requests, c.requests) << c.name;
    }
}

TEST(QueryServer, ResolvesAHostNameAndGivesTheRoundTrip) {
    // The reply is delayed by 150 ms, so the round trip must show at least about that. The upper
    // limit of one second is when the second request would go out.
    test::QueryStandIn server([](auto& got, int) { return Reply{{answer_to(got)}, 150}; });
    auto report = service::query_server({"localhost", server.port()}, {});
    ASSERT_TRUE(report.state);
    EXPECT_GE(report.round_trip, 140ms);
    EXPECT_LT(report.round_trip, 1000ms);
    // The ".invalid" domain is reserved and never resolves. A failed lookup gives a report without
    // a state, just like silence.
    EXPECT_FALSE(service::query_server({"no-such-host.invalid", server.port()}, {}).state);
}

TEST(QueryServer, AStopEndsTheWaitAtOnce) {
    test::QueryStandIn server([](auto&, int) { return Reply{}; });
    std::stop_source stop;
    // The stop comes after 300 ms and the query must return before 700 ms. Both lie within the
    // first second of waiting, so a return by then is due to the stop and not to a timeout.
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    auto started = Clock::now();
    EXPECT_FALSE(service::query_server({"127.0.0.1", server.port()}, stop.get_token()).state);
    EXPECT_LT(Clock::now() - started, 700ms);
    // The thread uses the local stop source, and destroying a thread that was not joined ends the
    // program.
    stopper.join();
}

} // namespace
