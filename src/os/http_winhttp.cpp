// os::HttpClient with WinHTTP in asynchronous mode: each step (send, response, read) is started
// and then waited for here, so that a stop, a stall or the whole request's time can end the wait
// at once by closing the request handle. The context the callbacks reach is shared with them and
// released by the handle's last notification, so nothing waits for a handle to finish closing.

#include "os/http.h"

#include "os/http_rules.h"
#include "os/text.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <windows.h>
#include <winhttp.h>

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD read_block = 64 * 1024;
// What a non-2xx answer may bring along before its connection is given up instead of kept.
constexpr std::size_t drained_body_limit = 64 * 1024;

std::wstring wide(std::string_view text) {
    auto utf16 = utf16_from_wtf8(text);
    return {utf16.begin(), utf16.end()};
}

std::string narrow(std::wstring_view text) {
    return wtf8_from_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

HttpError failure(HttpFailure kind, std::string detail) {
    return HttpError{kind, std::move(detail)};
}

HttpError failure_of(DWORD code) {
    std::string detail = "WinHTTP error " + std::to_string(code);
    switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return failure(HttpFailure::unreachable, detail);
    case ERROR_WINHTTP_TIMEOUT:
        return failure(HttpFailure::timed_out, detail);
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return failure(HttpFailure::tls, detail);
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return failure(HttpFailure::cut, detail);
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return failure(HttpFailure::scheme_not_allowed, detail);
    default:
        return failure(HttpFailure::other, detail);
    }
}

// What the callbacks of one request handle report, shared between them and the waiting thread,
// with the buffers WinHTTP may still write into or read from after a wait has given up.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    // The step started last has ended: with `error` when it failed, `bytes` for a read (read,
    // or there to read).
    bool step_done = false;
    DWORD error = 0;
    DWORD bytes = 0;
    // The stall clock: from the connection on, reset whenever bytes come.
    bool connected = false;
    Clock::time_point activity{};
    std::wstring headers;
    std::string block = std::string(read_block, '\0');
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* shared = reinterpret_cast<std::shared_ptr<Progress>*>(context);
    if (!shared) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        // The handle's last notification: the callbacks' share goes with it.
        delete shared;
        return;
    }
    Progress& progress = **shared;
    {
        std::lock_guard lock(progress.mutex);
        switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
        case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED:
            progress.connected = true;
            progress.activity = Clock::now();
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            progress.step_done = true;
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            progress.bytes = *static_cast<DWORD*>(info);
            progress.step_done = true;
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            progress.bytes = length;
            progress.step_done = true;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            progress.error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
            progress.step_done = true;
            break;
        default:
            return;
        }
    }
    progress.changed.notify_all();
}

class Handle {
public:
    explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HINTERNET get() const { return handle_; }
    void close() { reset(nullptr); }
    void reset(HINTERNET handle) {
        if (handle_) WinHttpCloseHandle(handle_);
        handle_ = handle;
    }

private:
    HINTERNET handle_;
};

std::string header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return narrow(value);
}

// One request handle and the waits for its steps.
class Exchange {
public:
    Exchange(HINTERNET request, const HttpGet& get, const std::stop_token& stop,
             HttpDeadline deadline)
        : request_(request), progress_(std::make_shared<Progress>()), get_(get), stop_(stop),
          deadline_(deadline) {
        auto* shared = new std::shared_ptr<Progress>(progress_);
        context_ = reinterpret_cast<DWORD_PTR>(shared);
        if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context_, sizeof context_)) {
            delete shared;
            context_ = 0;
        }
        WinHttpSetStatusCallback(request, on_status, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    }

    // The request sent with `headers`, then its answer's headers read.
    Expected<void, HttpError> send(std::wstring headers) {
        begin();
        progress_->headers = std::move(headers);
        const auto& text = progress_->headers;
        if (!WinHttpSendRequest(
                request(), text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : text.c_str(),
                static_cast<DWORD>(text.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, context_))
            return unexpected(refused_start());
        if (auto sent = wait(); !sent) return unexpected(sent.error());
        begin();
        if (!WinHttpReceiveResponse(request(), nullptr)) return unexpected(refused_start());
        if (auto headers_in = wait(); !headers_in) return unexpected(headers_in.error());
        return {};
    }

    // The next block of the body, empty at its end. Only what has come is read: a read of more
    // may wait inside WinHTTP's own call (Wine's does), out of reach of a stop.
    Expected<std::string_view, HttpError> read() {
        begin();
        if (!WinHttpQueryDataAvailable(request(), nullptr)) return unexpected(refused_start());
        auto available = wait();
        if (!available) return unexpected(available.error());
        if (*available == 0) return std::string_view();
        begin();
        if (!WinHttpReadData(request(), progress_->block.data(), std::min(*available, read_block),
                             nullptr))
            return unexpected(refused_start());
        auto bytes = wait();
        if (!bytes) return unexpected(bytes.error());
        return std::string_view(progress_->block.data(), *bytes);
    }

    // Reads a body of no use (an error's, a redirect's) only to keep the connection, and only
    // while it is short; the connection is given up otherwise.
    void drain() {
        std::size_t drained = 0;
        while (drained <= drained_body_limit) {
            auto block = read();
            if (!block || block->empty()) return;
            drained += block->size();
        }
    }

    HINTERNET request() const { return request_.get(); }

private:
    void begin() {
        std::lock_guard lock(progress_->mutex);
        progress_->step_done = false;
        progress_->error = 0;
        progress_->bytes = 0;
    }

    // Waits for the step begun last: until the connection is made (connect_timeout), then while
    // bytes come (stall_timeout since the last), within the whole request's time; a stop ends
    // the wait at once. Any failure closes the request, which ends the step inside WinHTTP too.
    Expected<DWORD, HttpError> wait() {
        auto started = Clock::now();
        std::stop_callback wake(stop_, [this] {
            std::lock_guard lock(progress_->mutex);
            progress_->changed.notify_all();
        });
        std::unique_lock lock(progress_->mutex);
        std::optional<HttpError> error;
        // Looked at before a step that is done already, too: a read that WinHTTP completes
        // within its own call, again and again, never waits here.
        while (!error) {
            auto until = progress_->connected
                             ? std::max(progress_->activity, started) + get_.stall_timeout
                             : started + get_.connect_timeout;
            bool total = deadline_ && *deadline_ < until;
            if (total) until = *deadline_;
            if (stop_.stop_requested())
                error = failure(HttpFailure::stopped, "stopped");
            else if (progress_->step_done && !(total && Clock::now() >= until))
                break;
            else if (Clock::now() >= until)
                error = failure(HttpFailure::timed_out,
                                total ? std::string("the request took too long")
                                : progress_->connected
                                    ? "no data for " + std::to_string(get_.stall_timeout.count()) +
                                          " ms"
                                    : std::string("no connection in time"));
            else
                progress_->changed.wait_until(lock, until);
        }
        if (!error && progress_->error != 0) error = failure_of(progress_->error);
        if (!error) return progress_->bytes;
        lock.unlock();
        request_.close();
        return unexpected(std::move(*error));
    }

    // A step that did not start: why.
    HttpError refused_start() {
        DWORD code = GetLastError();
        request_.close();
        return stop_.stop_requested() ? failure(HttpFailure::stopped, "stopped") : failure_of(code);
    }

    Handle request_;
    std::shared_ptr<Progress> progress_;
    DWORD_PTR context_ = 0;
    const HttpGet& get_;
    std::stop_token stop_;
    HttpDeadline deadline_;
};

struct Target {
    std::wstring host;
    INTERNET_PORT port;
    std::wstring path;
    bool secure;
};

std::optional<Target> crack(const std::string& url) {
    auto text = wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts))
        return std::nullopt;
    Target target{std::wstring(parts.lpszHostName, parts.dwHostNameLength), parts.nPort,
                  std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                      std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength),
                  parts.nScheme == INTERNET_SCHEME_HTTPS};
    if (target.path.empty()) target.path = L"/";
    return target;
}

} // namespace

struct HttpClient::State {
    Handle session;

    State() {
        // The system's proxy settings: WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY from Windows 8.1 on,
        // the configured default before.
        for (DWORD access :
             {WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY}) {
            session.reset(WinHttpOpen(L"Valdoro", access, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
            if (session.get()) break;
        }
        if (!session.get()) return;
        // TLS 1.2 is not on by default before Windows 8; 1.3 where the system has it.
        for (DWORD protocols :
             {DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3},
              DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2}})
            if (WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                                 sizeof protocols))
                break;
    }

    Expected<HttpAttempt, HttpError> attempt(const std::string& url, const HttpGet& request,
                                             const HttpReader& reader, const std::stop_token& stop,
                                             HttpDeadline deadline) {
        if (!session.get()) return unexpected(failure_of(GetLastError()));
        auto target = crack(url);
        if (!target) return unexpected(failure(HttpFailure::other, "not a URL: " + url));
        Handle connection(WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
        if (!connection.get()) return unexpected(failure_of(GetLastError()));
        HINTERNET handle = WinHttpOpenRequest(
            connection.get(), L"GET", target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, target->secure ? WINHTTP_FLAG_SECURE : 0);
        if (!handle) return unexpected(failure_of(GetLastError()));
        Exchange exchange(handle, request, stop, deadline);

        // Redirects are followed by the caller, which checks each target first.
        DWORD features = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
        // WinHTTP's own limits a little past ours, which the waits keep.
        int connect = static_cast<int>(request.connect_timeout.count());
        int stall = static_cast<int>(request.stall_timeout.count());
        WinHttpSetTimeouts(handle, connect + 1000, connect + 1000, stall + 1000, stall + 1000);
        std::wstring range;
        if (request.from > 0) range = L"Range: bytes=" + std::to_wstring(request.from) + L"-";
        if (auto sent = exchange.send(std::move(range)); !sent) return unexpected(sent.error());

        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        int code = static_cast<int>(status);
        if (is_redirect(code)) {
            auto location = header(handle, WINHTTP_QUERY_LOCATION);
            if (!location.empty()) {
                auto next = redirect_target(url, location);
                if (!next)
                    return unexpected(failure(HttpFailure::other, "a redirect without a target"));
                exchange.drain();
                return HttpAttempt{std::nullopt, std::move(next)};
            }
        }
        std::string length = header(handle, WINHTTP_QUERY_CONTENT_LENGTH);
        auto head =
            read_head(code, request.from, length, header(handle, WINHTTP_QUERY_CONTENT_RANGE));
        if (reader.head && !reader.head(head))
            return unexpected(
                failure(HttpFailure::refused_by_reader, "the reader ended the request"));
        if (code / 100 != 2) {
            exchange.drain();
            return HttpAttempt{head, std::nullopt};
        }
        std::uint64_t received = 0;
        while (true) {
            auto block = exchange.read();
            if (!block) return unexpected(block.error());
            if (block->empty()) break;
            received += block->size();
            if (reader.body && !reader.body(*block))
                return unexpected(
                    failure(HttpFailure::refused_by_reader, "the reader ended the request"));
        }
        // A connection closed before the announced length reads as a clean end in WinHTTP.
        auto announced = read_head(200, 0, length, {}).size;
        if (announced && received < *announced)
            return unexpected(failure(HttpFailure::cut, "the connection closed after " +
                                                            std::to_string(received) + " of " +
                                                            std::to_string(*announced) + " bytes"));
        return HttpAttempt{head, std::nullopt};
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
