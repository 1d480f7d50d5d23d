#include "os/http.h"
#include "os/http_rules.h"
#include "support/support.h"
#include "support/web_server.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using os::HttpFailure;
using Clock = std::chrono::steady_clock;

std::string random_bytes(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// What one request brought: the result, the body handed on and the heads seen.
struct Fetched {
    Expected<os::HttpHead, os::HttpError> result =
        unexpected(os::HttpError{HttpFailure::other, {}});
    std::string body;
    int heads = 0;
    std::chrono::milliseconds took{};
};

Fetched fetch(os::HttpClient& client, const os::HttpGet& request,
              const std::stop_token& stop = {}) {
    Fetched fetched;
    os::HttpReader reader{[&](const os::HttpHead&) { return ++fetched.heads, true; },
                          [&](std::string_view block) { return fetched.body += block, true; }};
    auto started = Clock::now();
    fetched.result = client.get(request, reader, stop);
    fetched.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return fetched;
}

Fetched fetch(const std::string& url, std::uint64_t from = 0) {
    os::HttpClient client;
    return fetch(client, {.url = url, .from = from});
}

std::string failure_name(const Fetched& fetched) {
    if (fetched.result) return "status " + std::to_string(fetched.result->status);
    switch (fetched.result.error().failure) {
    case HttpFailure::unreachable:
        return "unreachable";
    case HttpFailure::timed_out:
        return "timed_out";
    case HttpFailure::tls:
        return "tls";
    case HttpFailure::cut:
        return "cut";
    case HttpFailure::refused_by_reader:
        return "refused_by_reader";
    case HttpFailure::stopped:
        return "stopped";
    case HttpFailure::scheme_not_allowed:
        return "scheme_not_allowed";
    case HttpFailure::other:
        return "other: " + fetched.result.error().detail;
    }
    return "?";
}

TEST(HttpRules, AllowsHttpsAnywhereAndPlainHttpOnlyToLoopback) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://cdn.example.org/valdoro/manifest.json", true},
        {"HTTPS://cdn.example.org/", true},
        {"https://cdn.example.org:8443/x", true},
        {"http://127.0.0.1:8080/manifest.json", true},
        {"http://127.12.0.1/x", true},
        {"http://localhost:1/x", true},
        {"http://LocalHost/x", true},
        {"http://[::1]:8080/x", true},
        {"http://cdn.example.org/manifest.json", false},
        {"http://192.168.1.10/x", false},
        {"http://128.0.0.1/x", false},
        // Spellings of loopback that resolvers read differently are refused, not guessed at.
        {"http://127.1/x", false},
        {"http://0x7f.0.0.1/x", false},
        {"http://127.000.0.1/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://localhost.example.org/x", false},
        {"http://[::2]/x", false},
        // A user name hides the real host behind a loopback-looking one.
        {"http://127.0.0.1@example.org/x", false},
        {"http://127.0.0.1\\@example.org/x", false},
        {"http://127.0.0.1:80x/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https:///x", false},
        {"https://cdn.example.org/a b", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::is_allowed_url(c.url), c.allowed) << c.url;
}

TEST(HttpRules, RedirectTargetsAreAbsoluteUrls) {
    const struct {
        const char* base;
        const char* location;
        const char* target;
    } cases[] = {
        {"http://127.0.0.1:8/a/b.json?x=1", "https://cdn.example.org/c",
         "https://cdn.example.org/c"},
        {"http://127.0.0.1:8/a/b.json?x=1", "/c/d", "http://127.0.0.1:8/c/d"},
        {"http://127.0.0.1:8/a/b.json?x=1", "d.json", "http://127.0.0.1:8/a/d.json"},
        {"http://127.0.0.1:8", "d.json", "http://127.0.0.1:8/d.json"},
        {"https://a.example.org/x", "//b.example.org/y", "https://b.example.org/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::redirect_target(c.base, c.location), c.target) << c.base << " " << c.location;
    EXPECT_EQ(os::redirect_target("http://127.0.0.1/", ""), std::nullopt);
}

TEST(HttpRules, HeadSaysWhereTheBodyBelongsAndTheWholeSize) {
    const struct {
        int status;
        std::uint64_t from;
        const char* length;
        const char* range;
        std::uint64_t offset;
        std::optional<std::uint64_t> size;
    } cases[] = {
        {200, 0, "1000", "", 0, 1000},
        // A range asked for and the whole file sent: the body starts at 0.
        {200, 400, "1000", "", 0, 1000},
        {206, 400, "600", "bytes 400-999/1000", 400, 1000},
        {206, 400, "600", "bytes 400-999/*", 400, std::nullopt},
        {416, 1000, "190", "bytes */1000", 0, 1000},
        {404, 0, "153", "", 0, std::nullopt},
        {200, 0, "12x", "", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto head = os::read_head(c.status, c.from, c.length, c.range);
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.offset, c.offset) << c.status << " " << c.range;
        EXPECT_EQ(head.size, c.size) << c.status << " " << c.range;
    }
}

class HttpClientTest : public ::testing::Test {
protected:
    const std::string file = random_bytes(300000);
    test::WebServer server;
    void SetUp() override { server.put("objects/ab/file.bin", file); }
};

TEST_F(HttpClientTest, FetchesTheWholeFileOrItsTailFromAnOffset) {
    const struct {
        const char* fault;
        std::uint64_t from;
        int status;
        std::uint64_t offset;
    } cases[] = {
        {"", 0, 200, 0},
        {"", 123457, 206, 123457},
        // A server that sends the whole file to a range request: the head says the body starts
        // at 0, so the caller does not append it after its own bytes.
        {"no-range", 123457, 200, 0},
    };
    for (const auto& c : cases) {
        auto fetched = fetch(server.url("objects/ab/file.bin", c.fault), c.from);
        ASSERT_TRUE(fetched.result) << failure_name(fetched);
        EXPECT_EQ(fetched.result->status, c.status);
        EXPECT_EQ(fetched.result->offset, c.offset);
        EXPECT_EQ(fetched.result->size, file.size());
        EXPECT_EQ(fetched.heads, 1);
        EXPECT_TRUE(fetched.body == file.substr(c.offset)) << c.fault << " from " << c.from;
    }
    auto requests = server.requests(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].range, "");
    EXPECT_EQ(requests[1].range, "bytes=123457-");
}

TEST_F(HttpClientTest, AnErrorStatusIsAnAnswerWithoutBody) {
    for (const char* fault : {"status/404", "status/500", "status/503", ""}) {
        std::string name = *fault ? "objects/ab/file.bin" : "objects/ab/missing.bin";
        auto fetched = fetch(server.url(name, fault));
        ASSERT_TRUE(fetched.result) << fault << ": " << failure_name(fetched);
        EXPECT_EQ(fetched.result->status, *fault ? std::stoi(std::string(fault).substr(7)) : 404);
        EXPECT_EQ(fetched.body, "") << fault;
    }
}

TEST_F(HttpClientTest, ConsecutiveRequestsShareOneConnection) {
    os::HttpClient client;
    for (const auto& name :
         {"objects/ab/file.bin", "objects/ab/missing.bin", "objects/ab/file.bin"})
        ASSERT_TRUE(fetch(client, {.url = server.url(name)}).result);
    auto requests = server.requests(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].connection, requests[0].connection);
    EXPECT_EQ(requests[2].connection, requests[0].connection);
}

TEST_F(HttpClientTest, ACutAnswerFailsWithWhatCameAndResumesFromThere) {
    auto cut = fetch(server.url("objects/ab/file.bin", "cut/100000"));
    ASSERT_FALSE(cut.result);
    EXPECT_EQ(cut.result.error().failure, HttpFailure::cut) << cut.result.error().detail;
    ASSERT_GT(cut.body.size(), 90000u);
    ASSERT_LE(cut.body.size(), 100000u);
    EXPECT_TRUE(cut.body == file.substr(0, cut.body.size()));

    auto rest = fetch(server.url("objects/ab/file.bin"), cut.body.size());
    ASSERT_TRUE(rest.result) << failure_name(rest);
    EXPECT_EQ(rest.result->offset, cut.body.size());
    EXPECT_TRUE(cut.body + rest.body == file);
    auto requests = server.requests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(cut.body.size()) + "-");
    EXPECT_EQ(requests[1].body_bytes, file.size() - cut.body.size());
}

TEST_F(HttpClientTest, FailuresSayWhatWentWrong) {
    const struct {
        std::string url;
        HttpFailure failure;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(test::WebServer::closed_port()) + "/x",
         HttpFailure::unreachable},
        {"http://cdn.example.org/manifest.json", HttpFailure::scheme_not_allowed},
        {"ftp://127.0.0.1/manifest.json", HttpFailure::scheme_not_allowed},
        // Followed only while the target is allowed: plain http to a public address is not.
        {server.url("objects/ab/file.bin", "redirect-away"), HttpFailure::scheme_not_allowed},
    };
    for (const auto& c : cases) {
        auto fetched = fetch(c.url);
        ASSERT_FALSE(fetched.result) << c.url << ": " << failure_name(fetched);
        EXPECT_EQ(fetched.result.error().failure, c.failure)
            << c.url << ": " << failure_name(fetched);
        EXPECT_EQ(fetched.heads, 0) << c.url;
    }
}

TEST_F(HttpClientTest, FollowsARedirectOnTheSameServer) {
    auto fetched = fetch(server.url("objects/ab/file.bin", "redirect"));
    ASSERT_TRUE(fetched.result) << failure_name(fetched);
    EXPECT_EQ(fetched.result->status, 200);
    EXPECT_EQ(fetched.heads, 1);
    EXPECT_TRUE(fetched.body == file);
}

TEST_F(HttpClientTest, AStalledServerEndsTheRequestInItsBounds) {
    server.put("objects/ab/large.bin", random_bytes(3 << 20));
    const struct {
        const char* fault;
        const char* name;
        os::HttpGet limits;
        std::optional<std::size_t> body;
    } cases[] = {
        // Reads the request and never answers.
        {"stall", "objects/ab/file.bin", {.stall_timeout = 300ms}, 0},
        // Stops after the first MiB.
        {"stall-after", "objects/ab/large.bin", {.stall_timeout = 300ms}, 1 << 20},
        // Sends on, too slowly for the whole request's time.
        {"slow/50k", "objects/ab/file.bin", {.total_timeout = 500ms}, std::nullopt},
    };
    for (auto c : cases) {
        c.limits.url = server.url(c.name, c.fault);
        os::HttpClient client;
        auto fetched = fetch(client, c.limits);
        ASSERT_FALSE(fetched.result) << c.fault << ": " << failure_name(fetched);
        EXPECT_EQ(fetched.result.error().failure, HttpFailure::timed_out) << c.fault;
        EXPECT_LT(fetched.took, 3s) << c.fault;
        if (c.body) {
            EXPECT_EQ(fetched.body.size(), *c.body) << c.fault;
        }
    }
}

TEST_F(HttpClientTest, AStopEndsARunningTransferAtOnce) {
    // At 100 KB a second the file would take three seconds.
    std::stop_source stop;
    std::thread stopper;
    Fetched fetched;
    Clock::time_point asked;
    os::HttpClient client;
    os::HttpReader reader{{}, [&](std::string_view block) {
                              if (fetched.body.empty())
                                  stopper = std::thread([&] {
                                      std::this_thread::sleep_for(100ms);
                                      asked = Clock::now();
                                      stop.request_stop();
                                  });
                              fetched.body += block;
                              return true;
                          }};
    auto result = client.get({.url = server.url("objects/ab/file.bin", "slow/100k")}, reader,
                             stop.get_token());
    auto ended = Clock::now();
    stopper.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failure, HttpFailure::stopped);
    // Well past the tenth of a second it takes, well short of what a read that holds on to the
    // call until its buffer is full would take.
    EXPECT_LT(ended - asked, 500ms);
    EXPECT_LT(fetched.body.size(), file.size());

    // Asked before it starts, it sends nothing.
    auto early = fetch(client, {.url = server.url("objects/ab/file.bin")}, stop.get_token());
    ASSERT_FALSE(early.result);
    EXPECT_EQ(early.result.error().failure, HttpFailure::stopped);
    EXPECT_EQ(early.heads, 0);
}

TEST_F(HttpClientTest, TheReaderCanEndTheRequest) {
    os::HttpClient client;
    std::size_t received = 0;
    bool body_seen = false;
    const struct {
        const char* what;
        os::HttpReader reader;
    } cases[] = {
        {"a cap on the body",
         {{}, [&](std::string_view block) { return (received += block.size()) < 65536; }}},
        {"a head it does not want",
         {[](const os::HttpHead& head) { return head.size < 1000; },
          [&](std::string_view) { return body_seen = true; }}},
    };
    for (const auto& c : cases) {
        auto result = client.get({.url = server.url("objects/ab/file.bin")}, c.reader, {});
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().failure, HttpFailure::refused_by_reader) << c.what;
    }
    EXPECT_GE(received, 65536u);
    EXPECT_LT(received, file.size());
    EXPECT_FALSE(body_seen);
}

class HttpsTest : public ::testing::Test {
protected:
    const std::string file = random_bytes(70000);
    test::WebServer server{test::WebServer::Tls::on};
    void SetUp() override {
        if (!server.has_tls()) GTEST_SKIP() << "the suite's shared server has no https";
        server.put("manifest.json", file);
    }
};

TEST_F(HttpsTest, TrustsTheStoreItIsGivenAndNothingElse) {
    {
        test::ScopedEnvironment store("SSL_CERT_FILE", server.ca_file());
        auto trusted = fetch(server.tls_url("manifest.json"));
        ASSERT_TRUE(trusted.result) << failure_name(trusted);
        EXPECT_EQ(trusted.result->status, 200);
        EXPECT_TRUE(trusted.body == file);

        auto self_signed = fetch(server.untrusted_url("manifest.json"));
        ASSERT_FALSE(self_signed.result);
        EXPECT_EQ(self_signed.result.error().failure, HttpFailure::tls)
            << failure_name(self_signed);
        EXPECT_EQ(self_signed.heads, 0);
    }
    // The system's own store does not know the test CA.
    auto unknown = fetch(server.tls_url("manifest.json"));
    ASSERT_FALSE(unknown.result);
    EXPECT_EQ(unknown.result.error().failure, HttpFailure::tls) << failure_name(unknown);
}

} // namespace
