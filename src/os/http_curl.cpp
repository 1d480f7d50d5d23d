// os::HttpClient with libcurl's multi interface: the transfer runs in a loop of short waits that
// a stop request wakes (curl_multi_wakeup), so a stop, a stall and the reader's refusal end it at
// once. Redirects are followed here rather than by libcurl, so each target is checked first.

#include "os/http.h"
#include "os/http_rules.h"

#include <algorithm>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

// What a non-2xx answer may bring along before its connection is given up instead of kept.
constexpr std::size_t drained_body_limit = 64 * 1024;
// The longest sleep of the loop between looks at the stall clock; a stop wakes it at once.
constexpr std::chrono::milliseconds poll_slice{50};

HttpError failure(HttpFailure kind, std::string detail) {
    return HttpError{kind, std::move(detail)};
}

HttpFailure failure_of(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return HttpFailure::tls;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpFailure::cut;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpFailure::scheme_not_allowed;
    default:
        return HttpFailure::other;
    }
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The value of header line `line` when it is the header `name` (lower case), else nothing.
std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i])
            return std::nullopt;
    }
    return trimmed(line.substr(name.size() + 1));
}

// One request's answer as the callbacks see it.
struct Transfer {
    const HttpReader& reader;
    std::uint64_t from;
    int status = 0;
    std::string content_length{};
    std::string content_range{};
    std::string location{};
    // Set once the final answer's headers are in.
    std::optional<HttpHead> head{};
    bool redirect = false;
    // A non-2xx body (or a redirect's), read only to keep the connection.
    std::size_t drained = 0;
    bool drain_ended = false;
    bool refused = false;
    // The stall clock: from the connection on, reset by every byte that comes.
    bool connected = false;
    Clock::time_point last_byte{};
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t.last_byte = Clock::now();
    if (line.starts_with("HTTP/")) {
        // A new answer (after a 100 Continue, say): its own headers only.
        auto code = line.substr(std::min(line.find(' '), line.size()));
        t.status = std::atoi(std::string(trimmed(code).substr(0, 3)).c_str());
        t.content_length.clear();
        t.content_range.clear();
        t.location.clear();
    } else if (auto value = header_value(line, "content-length")) {
        t.content_length = *value;
    } else if (auto value = header_value(line, "content-range")) {
        t.content_range = *value;
    } else if (auto value = header_value(line, "location")) {
        t.location = *value;
    } else if (trimmed(line).empty() && t.status >= 200) {
        if (is_redirect(t.status) && !t.location.empty()) {
            t.redirect = true;
            return line.size();
        }
        t.head = read_head(t.status, t.from, t.content_length, t.content_range);
        if (t.reader.head && !t.reader.head(*t.head)) {
            t.refused = true;
            return 0;
        }
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    t.last_byte = Clock::now();
    if (t.redirect || !t.head || t.head->status / 100 != 2) {
        t.drained += bytes;
        if (t.drained > drained_body_limit) {
            t.drain_ended = true;
            return 0;
        }
        return bytes;
    }
    if (t.reader.body && !t.reader.body(std::string_view(data, bytes))) {
        t.refused = true;
        return 0;
    }
    return bytes;
}

int on_connected(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    t.connected = true;
    t.last_byte = Clock::now();
    return CURL_PREREQFUNC_OK;
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct HttpClient::State {
    CURLM* multi;
    CURL* easy;
    char error[CURL_ERROR_SIZE];

    State() {
        init_curl_once();
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }

    std::string detail(CURLcode code) const {
        return error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
    }

    void set_options(const std::string& url, const HttpGet& request, Transfer& transfer,
                     std::optional<std::chrono::milliseconds> left) {
        curl_easy_reset(easy);
        error[0] = '\0';
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Loopback (the tests' servers) never goes through a proxy from the environment.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
        // OpenSSL's own way to name another trust store, which libcurl itself does not read.
        if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
            curl_easy_setopt(easy, CURLOPT_CAINFO, file);
        if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
            curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connect_timeout.count()));
        if (left)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                             std::max(1L, static_cast<long>(left->count())));
        std::string range = std::to_string(request.from) + "-";
        if (request.from > 0) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    }

    // Runs the transfer set up on `easy` to its end, a stop, or a stall.
    Expected<CURLcode, HttpError> run(Transfer& transfer, std::chrono::milliseconds stall,
                                      const std::stop_token& stop) {
        curl_multi_add_handle(multi, easy);
        std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi); });
        std::optional<HttpError> ended;
        int running = 1;
        while (!ended) {
            if (auto code = curl_multi_perform(multi, &running); code != CURLM_OK)
                ended = failure(HttpFailure::other, curl_multi_strerror(code));
            else if (running == 0)
                break;
            else if (stop.stop_requested())
                ended = failure(HttpFailure::stopped, "stopped");
            else if (transfer.connected && Clock::now() - transfer.last_byte >= stall)
                ended = failure(HttpFailure::timed_out,
                                "no data for " + std::to_string(stall.count()) + " ms");
            else
                curl_multi_poll(multi, nullptr, 0, static_cast<int>(poll_slice.count()), nullptr);
        }
        CURLcode result = CURLE_OK;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        curl_multi_remove_handle(multi, easy);
        if (ended) return unexpected(std::move(*ended));
        return result;
    }

    Expected<HttpAttempt, HttpError> attempt(const std::string& url, const HttpGet& request,
                                             const HttpReader& reader, const std::stop_token& stop,
                                             HttpDeadline deadline) {
        std::optional<std::chrono::milliseconds> left;
        if (deadline) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left->count() <= 0)
                return unexpected(failure(HttpFailure::timed_out, "the request took too long"));
        }
        Transfer transfer{.reader = reader, .from = request.from};
        set_options(url, request, transfer, left);
        auto result = run(transfer, request.stall_timeout, stop);
        if (!result) return unexpected(result.error());
        if (transfer.refused)
            return unexpected(
                failure(HttpFailure::refused_by_reader, "the reader ended the request"));
        CURLcode code = *result;
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.drain_ended))
            return unexpected(failure(failure_of(code), detail(code)));
        if (transfer.redirect) {
            char* target = nullptr;
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
            auto next = target ? std::optional<std::string>(target)
                               : redirect_target(url, transfer.location);
            if (!next)
                return unexpected(failure(HttpFailure::other, "a redirect without a target"));
            return HttpAttempt{std::nullopt, std::move(next)};
        }
        if (!transfer.head)
            return unexpected(failure(HttpFailure::other, "an answer without a head"));
        return HttpAttempt{transfer.head, std::nullopt};
    }
};

HttpClient::HttpClient() : state_(std::make_unique<State>()) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Expected<HttpHead, HttpError> HttpClient::get(const HttpGet& request, const HttpReader& reader,
                                              const std::stop_token& stop) {
    return follow_redirects(request, stop, [&](const std::string& url, HttpDeadline deadline) {
        return state_->attempt(url, request, reader, stop, deadline);
    });
}

} // namespace os
