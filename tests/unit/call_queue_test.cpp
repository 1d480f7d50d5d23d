#include "host/call_queue.h"

#include <gtest/gtest.h>
#include <map>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using Json = nlohmann::json;

// What reached the page: each call's answers, by the call's message, in the order sent.
struct Page {
    std::vector<std::string> order;
    std::map<std::string, std::vector<Json>> answers;

    // The one answer of `message`; a failure when there is none or more than one.
    Json answer(const std::string& message) const {
        auto found = answers.find(message);
        if (found == answers.end() || found->second.size() != 1) {
            ADD_FAILURE() << message << " was answered "
                          << (found == answers.end() ? 0 : found->second.size()) << " times";
            return nullptr;
        }
        return found->second.front();
    }
};

class RecordingSink final : public host::ReplySink {
public:
    RecordingSink(Page& page, std::string message) : page_(page), message_(std::move(message)) {}

    void send(const std::string& envelope_json) override {
        page_.order.push_back(message_);
        // Whatever the queue sends must be JSON the injected script can parse.
        page_.answers[message_].push_back(Json::parse(envelope_json));
    }

private:
    Page& page_;
    std::string message_;
};

class CallQueue : public testing::Test {
protected:
    void submit(host::CallQueue& queue, const std::string& message) {
        queue.submit(message, "valdoro://app/index.html",
                     std::make_unique<RecordingSink>(page, message));
    }

    Page page;
    std::vector<std::string> served;
};

// The folder picker runs a loop of its own; calls that arrive meanwhile re-enter submit() and
// must wait until the running call is answered, then go in the order they came.
TEST_F(CallQueue, ServesOneAtATimeInArrivalOrderAlsoWhenACallReenters) {
    host::CallQueue* self = nullptr;
    host::CallQueue queue([&](std::string_view message, std::string_view) {
        served.emplace_back(message);
        if (message == "pick") {
            submit(*self, "second");
            submit(*self, "third");
            EXPECT_EQ(served, std::vector<std::string>{"pick"}) << "nothing runs inside a call";
            EXPECT_TRUE(page.order.empty()) << "nothing is answered before the running call";
        }
        if (message == "second") submit(*self, "fourth");
        return host::Reply::resolve(std::string(message));
    });
    self = &queue;

    submit(queue, "pick");

    const std::vector<std::string> in_order{"pick", "second", "third", "fourth"};
    EXPECT_EQ(served, in_order);
    EXPECT_EQ(page.order, in_order);
    for (const auto& message : in_order)
        EXPECT_EQ(page.answer(message), Json({{"ok", message}}));
}

// Whatever is thrown below the queue rejects that one call, and the queue serves on.
TEST_F(CallQueue, AThrowingCallIsRejectedAndTheNextOneServed) {
    struct Case {
        const char* message;
        std::function<void()> fault;
        const char* reason;
    };
    const Case cases[] = {
        {"runtime_error", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "bad_alloc"},
        {"json", [] { [[maybe_unused]] auto parsed = Json::parse("{"); }, "parse_error"},
        {"json_type", [] { [[maybe_unused]] auto text = Json(5).get<std::string>(); },
         "type must be string"},
        {"not_an_exception", [] { throw 42; }, "unknown failure"},
    };
    host::CallQueue queue([&](std::string_view message, std::string_view) {
        served.emplace_back(message);
        for (const auto& c : cases)
            if (message == c.message) c.fault();
        return host::Reply::resolve("fine");
    });

    for (const auto& c : cases) {
        submit(queue, c.message);
        submit(queue, std::string("after ") + c.message);
    }

    for (const auto& c : cases) {
        auto answer = page.answer(c.message);
        ASSERT_TRUE(answer.contains("err")) << c.message << ": " << answer;
        EXPECT_TRUE(answer["err"].get<std::string>().starts_with("Внутренняя ошибка лаунчера: "))
            << answer;
        EXPECT_NE(answer["err"].get<std::string>().find(c.reason), std::string::npos) << answer;
        EXPECT_EQ(page.answer(std::string("after ") + c.message), Json({{"ok", "fine"}}));
    }
    EXPECT_EQ(served.size(), 2 * std::size(cases));
}

// A call that throws after another call arrived during it: the later one is still answered.
TEST_F(CallQueue, ACallThatThrowsAfterAReentryLeavesNothingPending) {
    host::CallQueue* self = nullptr;
    host::CallQueue queue([&](std::string_view message, std::string_view) -> host::Reply {
        if (message == "pick") {
            submit(*self, "waiting");
            throw std::runtime_error("picker failed");
        }
        return host::Reply::resolve(nullptr);
    });
    self = &queue;

    submit(queue, "pick");
    submit(queue, "later");

    EXPECT_TRUE(page.answer("pick").contains("err"));
    EXPECT_EQ(page.answer("waiting"), Json({{"ok", nullptr}}));
    EXPECT_EQ(page.answer("later"), Json({{"ok", nullptr}}));
    EXPECT_EQ(page.order, (std::vector<std::string>{"pick", "waiting", "later"}));
}

TEST_F(CallQueue, AReplyThatCannotTravelAsJsonIsARejection) {
    struct Case {
        const char* message;
        host::Reply reply;
        Json answer;
    };
    const Case cases[] = {
        // What the parser discards has no JSON text: dump writes "<discarded>".
        {"discarded", host::Reply::resolve(Json(Json::value_t::discarded)), nullptr},
        {"discarded member", host::Reply::resolve({{"x", Json(Json::value_t::discarded)}}),
         nullptr},
        // A system text that is not UTF-8 arrives readable, with U+FFFD for the bad bytes.
        {"not utf-8",
         host::Reply::reject("Нет доступа: \xff\xfe"),
         {{"err", "Нет доступа: \xef\xbf\xbd\xef\xbf\xbd"}}},
        {"not utf-8 value",
         host::Reply::resolve("C:\\Игры\\\xc3"),
         {{"ok", "C:\\Игры\\\xef\xbf\xbd"}}},
    };
    host::CallQueue queue([&](std::string_view message, std::string_view) {
        for (const auto& c : cases)
            if (message == c.message) return c.reply;
        return host::Reply::resolve("fine");
    });

    for (const auto& c : cases) {
        submit(queue, c.message);
        auto answer = page.answer(c.message);
        if (c.answer.is_null()) {
            ASSERT_TRUE(answer.contains("err")) << c.message << ": " << answer;
            EXPECT_EQ(answer["err"], "Внутренняя ошибка лаунчера: the reply is not JSON");
        } else {
            EXPECT_EQ(answer, c.answer) << c.message;
        }
    }
    submit(queue, "next");
    EXPECT_EQ(page.answer("next"), Json({{"ok", "fine"}}));
}

// The sender's page and the message reach the serve function as they arrived.
TEST_F(CallQueue, HandsEachCallItsOwnMessageAndSender) {
    std::vector<std::pair<std::string, std::string>> seen;
    host::CallQueue queue([&](std::string_view message, std::string_view sender) {
        seen.emplace_back(message, sender);
        return host::Reply::resolve(nullptr);
    });
    queue.submit("one", "valdoro://app/index.html", std::make_unique<RecordingSink>(page, "one"));
    queue.submit("two", "https://elsewhere/", std::make_unique<RecordingSink>(page, "two"));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"one", "valdoro://app/index.html"}, {"two", "https://elsewhere/"}}));
}

// A way back that fails loses its own call only. The queue does not stay "serving": the calls
// behind it are answered, the failure surfaces once, and the next call is served at once.
TEST_F(CallQueue, ASinkThatThrowsDoesNotStopTheQueue) {
    class BrokenSink final : public host::ReplySink {
    public:
        explicit BrokenSink(int& sends) : sends_(sends) {}
        void send(const std::string&) override {
            ++sends_;
            throw std::runtime_error("page gone");
        }

    private:
        int& sends_;
    };
    int broken_sends = 0;
    host::CallQueue* self = nullptr;
    host::CallQueue queue([&](std::string_view message, std::string_view) {
        if (message == "first") submit(*self, "behind");
        return host::Reply::resolve(nullptr);
    });
    self = &queue;

    EXPECT_THROW(
        queue.submit("first", "valdoro://app/", std::make_unique<BrokenSink>(broken_sends)),
        std::runtime_error);
    EXPECT_EQ(broken_sends, 1);
    EXPECT_EQ(page.answer("behind"), Json({{"ok", nullptr}}));

    submit(queue, "next");
    EXPECT_EQ(page.answer("next"), Json({{"ok", nullptr}}));
}

} // namespace
