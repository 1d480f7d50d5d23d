#include "host/call_queue.h"
#include "support/recording_shell.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>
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
    using Serve = host::CallQueue::Serve;

    // The queue as the launcher makes it: window operations go beside work on the worker.
    std::unique_ptr<host::CallQueue> make_queue(Serve serve) {
        return std::make_unique<host::CallQueue>(
            std::move(serve),
            [](std::string_view message) { return message.starts_with("window."); }, shell);
    }

    void submit(host::CallQueue& queue, const std::string& message) {
        queue.submit(message, "valdoro://app/index.html",
                     std::make_unique<RecordingSink>(page, message));
    }

    bool answered(const std::string& message) const { return page.answers.contains(message); }

    test::RecordingShell shell;
    Page page;
    std::vector<std::string> served;
};

// Work for the worker that runs until the test lets it end (or it is asked to stop), and says
// which of the two happened.
class HeldWork {
public:
    host::Job job(const std::string& name) {
        return [this, name](const service::FileWork& work) {
            started_ = true;
            while (!released_ && !work.stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return host::Reply::resolve(work.stop.stop_requested() ? name + " stopped"
                                                                   : name + " done");
        };
    }
    bool started() const { return started_; }
    void release() { released_ = true; }

private:
    std::atomic<bool> started_ = false;
    std::atomic<bool> released_ = false;
};

// The engine's handler only hands the call over: nothing is served inside submit(), only from
// the main loop afterwards.
TEST_F(CallQueue, NothingIsServedInsideTheEnginesHandler) {
    auto queue = make_queue([&](std::string_view message, std::string_view) {
        served.emplace_back(message);
        return host::Reply::resolve(std::string(message));
    });
    submit(*queue, "first");
    submit(*queue, "second");
    EXPECT_TRUE(served.empty());
    EXPECT_TRUE(page.order.empty());

    shell.run_posted();
    EXPECT_EQ(page.order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(page.answer("second"), Json({{"ok", "second"}}));
}

// The folder picker runs a loop of its own, which runs posted tasks; calls that arrive meanwhile
// must wait until the running call is answered, then go in the order they came.
TEST_F(CallQueue, ServesOneAtATimeInArrivalOrderAlsoWhenACallRunsALoop) {
    host::CallQueue* self = nullptr;
    auto queue = make_queue([&](std::string_view message, std::string_view) {
        served.emplace_back(message);
        if (message == "pick") {
            submit(*self, "second");
            submit(*self, "third");
            shell.run_posted(); // the picker's own loop
            EXPECT_EQ(served, std::vector<std::string>{"pick"}) << "nothing runs inside a call";
            EXPECT_TRUE(page.order.empty()) << "nothing is answered before the running call";
        }
        if (message == "second") submit(*self, "fourth");
        return host::Reply::resolve(std::string(message));
    });
    self = queue.get();

    submit(*queue, "pick");
    shell.run_posted();

    const std::vector<std::string> in_order{"pick", "second", "third", "fourth"};
    EXPECT_EQ(served, in_order);
    EXPECT_EQ(page.order, in_order);
    for (const auto& message : in_order)
        EXPECT_EQ(page.answer(message), Json({{"ok", message}}));
}

// While work runs on the worker the main loop goes on: the window's operations are served at
// once, commands wait for the work's answer and then go in the order they came.
TEST_F(CallQueue, CallsDuringWorkWaitTheirTurnButTheWindowsOperationsGoAhead) {
    HeldWork work;
    auto queue = make_queue([&](std::string_view message, std::string_view) -> host::Answer {
        served.emplace_back(message);
        if (message == "deploy") return work.job("deploy");
        return host::Reply::resolve(std::string(message));
    });
    submit(*queue, "deploy");
    submit(*queue, "find");
    ASSERT_TRUE(shell.run_until([&] { return work.started(); }));
    submit(*queue, "window.minimize");
    submit(*queue, "pick");
    shell.run_posted();
    EXPECT_EQ(page.order, std::vector<std::string>{"window.minimize"});
    EXPECT_EQ(served, (std::vector<std::string>{"deploy", "window.minimize"}));

    work.release();
    ASSERT_TRUE(shell.run_until([&] { return answered("pick"); }));
    EXPECT_EQ(page.order, (std::vector<std::string>{"window.minimize", "deploy", "find", "pick"}));
    EXPECT_EQ(page.answer("deploy"), Json({{"ok", "deploy done"}}));
    EXPECT_EQ(served, (std::vector<std::string>{"deploy", "window.minimize", "find", "pick"}));
}

// Whatever is thrown below the queue rejects that one call, on the main thread or the worker,
// and the queue serves on.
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
    auto queue = make_queue([&](std::string_view message, std::string_view) -> host::Answer {
        served.emplace_back(message);
        for (const auto& c : cases) {
            if (message == c.message) c.fault();
            if (message == "work " + std::string(c.message))
                return host::Job([&c](const service::FileWork&) -> host::Reply {
                    c.fault();
                    return host::Reply::resolve("fine");
                });
        }
        return host::Reply::resolve("fine");
    });

    for (const auto& c : cases) {
        for (std::string where : {"", "work "}) {
            submit(*queue, where + c.message);
            submit(*queue, "after " + where + c.message);
        }
    }
    ASSERT_TRUE(shell.run_until([&] { return page.order.size() == 4 * std::size(cases); }));

    for (const auto& c : cases) {
        for (std::string where : {"", "work "}) {
            auto answer = page.answer(where + c.message);
            ASSERT_TRUE(answer.contains("err")) << where << c.message << ": " << answer;
            EXPECT_TRUE(
                answer["err"].get<std::string>().starts_with("Внутренняя ошибка лаунчера: "))
                << answer;
            EXPECT_NE(answer["err"].get<std::string>().find(c.reason), std::string::npos) << answer;
            EXPECT_EQ(page.answer("after " + where + c.message), Json({{"ok", "fine"}}));
        }
    }
}

// A call that throws after another call arrived during it: the later one is still answered.
TEST_F(CallQueue, ACallThatThrowsAfterAReentryLeavesNothingPending) {
    host::CallQueue* self = nullptr;
    auto queue = make_queue([&](std::string_view message, std::string_view) -> host::Answer {
        if (message == "pick") {
            submit(*self, "waiting");
            throw std::runtime_error("picker failed");
        }
        return host::Reply::resolve(nullptr);
    });
    self = queue.get();

    submit(*queue, "pick");
    submit(*queue, "later");
    shell.run_posted();

    EXPECT_TRUE(page.answer("pick").contains("err"));
    EXPECT_EQ(page.answer("waiting"), Json({{"ok", nullptr}}));
    EXPECT_EQ(page.answer("later"), Json({{"ok", nullptr}}));
    EXPECT_EQ(page.order, (std::vector<std::string>{"pick", "later", "waiting"}));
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
    auto queue = make_queue([&](std::string_view message, std::string_view) {
        for (const auto& c : cases)
            if (message == c.message) return c.reply;
        return host::Reply::resolve("fine");
    });

    for (const auto& c : cases) {
        submit(*queue, c.message);
        shell.run_posted();
        auto answer = page.answer(c.message);
        if (c.answer.is_null()) {
            ASSERT_TRUE(answer.contains("err")) << c.message << ": " << answer;
            EXPECT_EQ(answer["err"], "Внутренняя ошибка лаунчера: the reply is not JSON");
        } else {
            EXPECT_EQ(answer, c.answer) << c.message;
        }
    }
    submit(*queue, "next");
    shell.run_posted();
    EXPECT_EQ(page.answer("next"), Json({{"ok", "fine"}}));
}

// A way back that fails loses its own call only: the calls behind it are answered.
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
    auto queue = make_queue(
        [&](std::string_view, std::string_view) { return host::Reply::resolve(nullptr); });

    queue->submit("first", "valdoro://app/", std::make_unique<BrokenSink>(broken_sends));
    submit(*queue, "behind");
    shell.run_posted();
    EXPECT_EQ(broken_sends, 1);
    EXPECT_EQ(page.answer("behind"), Json({{"ok", nullptr}}));
}

// The window closed while work runs: the work is asked to stop and waited for, it and every call
// still waiting are answered once, and nothing is served afterwards.
TEST_F(CallQueue, ShuttingDownStopsTheWorkAndAnswersEveryOpenCallOnce) {
    HeldWork work;
    auto queue = make_queue([&](std::string_view message, std::string_view) -> host::Answer {
        served.emplace_back(message);
        if (message == "deploy") return work.job("deploy");
        return host::Reply::resolve(std::string(message));
    });
    submit(*queue, "deploy");
    ASSERT_TRUE(shell.run_until([&] { return work.started(); }));
    submit(*queue, "find");

    queue->shut_down();
    EXPECT_EQ(page.answer("deploy"), Json({{"ok", "deploy stopped"}}));
    EXPECT_EQ(page.answer("find"),
              Json({{"err", "Внутренняя ошибка лаунчера: лаунчер закрывается"}}));

    // The work's own end, posted before the loop stopped, and calls after it change nothing.
    submit(*queue, "late");
    shell.run_posted();
    EXPECT_EQ(served, std::vector<std::string>{"deploy"});
    EXPECT_EQ(page.order, (std::vector<std::string>{"deploy", "find", "late"}));
    EXPECT_TRUE(page.answer("late").contains("err"));
}

// Progress reaches the page at most ten times a second while the work runs, always with what the
// work reached last, before its answer.
TEST_F(CallQueue, ProgressReachesThePageThrottledAndEndsOnTheLastValue) {
    auto queue = make_queue([&](std::string_view, std::string_view) -> host::Answer {
        return host::Job([](const service::FileWork& work) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(350);
            std::uint64_t done = 0;
            while (std::chrono::steady_clock::now() < until) {
                done = std::min<std::uint64_t>(done + 1, 999'999);
                work.report({done, 1'000'000, done / 10, 100'000});
            }
            work.report({1'000'000, 1'000'000, 100'000, 100'000});
            return host::Reply::resolve(nullptr);
        });
    });
    std::size_t events_at_answer = 0;
    queue->submit("deploy", "valdoro://app/", std::make_unique<RecordingSink>(page, "deploy"));
    ASSERT_TRUE(shell.run_until([&] {
        if (answered("deploy") && !events_at_answer) events_at_answer = shell.events.size();
        return answered("deploy");
    }));
    ASSERT_GE(shell.events.size(), 2u);
    EXPECT_LE(shell.events.size(), 6u) << "at most one event each 100 ms, and the last value";
    EXPECT_EQ(events_at_answer, shell.events.size()) << "the last progress comes before the answer";
    EXPECT_EQ(shell.events.back(), Json({{"name", "progress"},
                                         {"payload",
                                          {{"bytesDone", 1'000'000},
                                           {"bytesTotal", 1'000'000},
                                           {"filesDone", 100'000},
                                           {"filesTotal", 100'000},
                                           {"stage", "copying"}}}}));
    for (std::size_t i = 1; i < shell.events.size(); ++i)
        EXPECT_GE(shell.events[i]["payload"]["bytesDone"],
                  shell.events[i - 1]["payload"]["bytesDone"]);
    // The shell shows what the page is told, and nothing once the work has answered.
    ASSERT_EQ(shell.work_progress.size(), shell.events.size() + 1);
    for (std::size_t i = 0; i < shell.events.size(); ++i) {
        ASSERT_TRUE(shell.work_progress[i]);
        EXPECT_EQ(shell.work_progress[i]->bytes_done, shell.events[i]["payload"]["bytesDone"]);
        EXPECT_EQ(shell.work_progress[i]->bytes_total, 1'000'000u);
    }
    EXPECT_FALSE(shell.work_progress.back());
}

// Work that fails takes its progress off the shell as well; a call served on the main thread
// never shows any.
TEST_F(CallQueue, ProgressOutsideThePageEndsWithTheWorkWhateverItsEnd) {
    auto queue = make_queue([&](std::string_view message, std::string_view) -> host::Answer {
        if (message == "find") return host::Reply::resolve(nullptr);
        return host::Job([](const service::FileWork& work) -> host::Reply {
            work.report({10, 100, 1, 10});
            throw std::runtime_error("disk gone");
        });
    });
    submit(*queue, "find");
    ASSERT_TRUE(shell.run_until([&] { return answered("find"); }));
    EXPECT_TRUE(shell.work_progress.empty());
    submit(*queue, "deploy");
    ASSERT_TRUE(shell.run_until([&] { return answered("deploy"); }));
    EXPECT_EQ(page.answer("deploy"), Json({{"err", "Внутренняя ошибка лаунчера: disk gone"}}));
    ASSERT_EQ(shell.work_progress.size(), 2u);
    ASSERT_TRUE(shell.work_progress[0]);
    EXPECT_EQ(shell.work_progress[0]->bytes_done, 10u);
    EXPECT_FALSE(shell.work_progress[1]);
}

// Whichever way a call is answered (served, thrown, left open at the end, sent after it), the
// answer names the page the call came from: a page loaded since counts its calls from 1 again
// and must be able to drop it. A call without a page gets the envelope alone.
TEST_F(CallQueue, EveryAnswerCarriesThePageOfItsCall) {
    auto queue = make_queue([&](std::string_view message, std::string_view) -> host::Answer {
        if (message.find("throws") != std::string_view::npos) throw std::runtime_error("broken");
        return host::Reply::resolve("served");
    });
    const std::string served_call = R"({"cmd":"find_game","page":"1f2e3d4c"})";
    const std::string thrown_call = R"({"cmd":"throws","page":"a0b1c2d3"})";
    const std::string plain_call = R"({"cmd":"find_game"})";
    const std::string odd_page_call = R"({"cmd":"find_game","page":7})";
    for (const auto& message : {served_call, thrown_call, plain_call, odd_page_call})
        submit(*queue, message);
    shell.run_posted();
    const std::string open_call = R"({"cmd":"find_game","page":"open \"page\""})";
    submit(*queue, open_call);
    queue->shut_down();
    const std::string late_call = R"({"cmd":"find_game","page":"late"})";
    submit(*queue, late_call);

    EXPECT_EQ(page.answer(served_call), Json({{"page", "1f2e3d4c"}, {"ok", "served"}}));
    EXPECT_EQ(page.answer(thrown_call),
              Json({{"page", "a0b1c2d3"}, {"err", "Внутренняя ошибка лаунчера: broken"}}));
    EXPECT_EQ(page.answer(plain_call), Json({{"ok", "served"}}));
    EXPECT_EQ(page.answer(odd_page_call), Json({{"ok", "served"}}));
    const Json closing = "Внутренняя ошибка лаунчера: лаунчер закрывается";
    EXPECT_EQ(page.answer(open_call), Json({{"page", "open \"page\""}, {"err", closing}}));
    EXPECT_EQ(page.answer(late_call), Json({{"page", "late"}, {"err", closing}}));
}

} // namespace
