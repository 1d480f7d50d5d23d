#pragma once
// HTTP GET for the client's updates, one back end per system (http_curl.cpp with libcurl on
// Linux and the system's CA store; http_winhttp.cpp with WinHTTP on Windows and the system's TLS
// and proxy settings). Only what fetching static files from a web host or CDN needs: a GET from a
// byte offset (Range), bounded waits, and a stop that ends a request at once.

#include "expected/expected.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace os {

// Why a request brought no complete answer. HTTP statuses are not failures here: the caller reads
// HttpHead::status.
enum class HttpFailure {
    // The name was not found, the connection was refused or the host cannot be reached.
    unreachable,
    // No connection within connect_timeout, no byte for stall_timeout, or the whole request
    // outlasted total_timeout.
    timed_out,
    // The TLS handshake failed or the certificate was not trusted.
    tls,
    // The connection closed before the body's end (its Content-Length, or the chunked end).
    cut,
    // The body callback asked to end the request.
    refused_by_reader,
    // The stop token was asked to stop.
    stopped,
    // A URL (or a redirect's target) that is not https://, or http:// to a loopback address.
    scheme_not_allowed,
    other,
};

struct HttpError {
    HttpFailure failure;
    // The engine's own description, for the log and the message's tail; never shown alone.
    std::string detail;
};

struct HttpGet {
    std::string url{};
    // Asks for the body from this byte on ("Range: bytes=N-"); 0 asks for the whole.
    std::uint64_t from = 0;
    std::chrono::milliseconds connect_timeout{5000};
    // No body byte for this long ends the request with timed_out.
    std::chrono::milliseconds stall_timeout{5000};
    // The whole request, when set.
    std::optional<std::chrono::milliseconds> total_timeout{};
};

struct HttpHead {
    int status = 0;
    // Where the body's first byte belongs in the whole file: `from` when the server answered 206
    // for that range, 0 when it sent the whole file (200) although a range was asked for.
    std::uint64_t offset = 0;
    // The whole file's size when the answer tells it (Content-Length of a 200, the total of a
    // Content-Range).
    std::optional<std::uint64_t> size{};
};

struct HttpReader {
    // Called once the status and headers are in, before any body byte; false ends the request
    // with refused_by_reader.
    std::function<bool(const HttpHead&)> head{};
    // The body, block by block, only for a 2xx status; false ends the request with
    // refused_by_reader (a cap reached, a write that failed).
    std::function<bool(std::string_view)> body{};
};

// One connection's worth of requests: consecutive requests to the same host reuse it. Not shared
// between threads; several clients may run at once on threads of their own. Redirects are followed
// (at most 5), to allowed URLs only.
class HttpClient {
public:
    HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // The head of the answer once its body has been read to the end. A stop request ends the
    // request within 0.1 s with HttpFailure::stopped.
    Expected<HttpHead, HttpError> get(const HttpGet& request, const HttpReader& reader,
                                      const std::stop_token& stop);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// https://, or http:// to a loopback address (127.0.0.0/8, [::1], localhost).
bool is_allowed_url(std::string_view url);

} // namespace os
