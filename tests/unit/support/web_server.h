#pragma once
// A real nginx on loopback for the tests that fetch over HTTP (tests/support/web_server.sh, which
// lists the fault paths). Each object serves a folder of its own: on Linux a server of its own,
// started and stopped with the object; under Wine, where no Linux program can be started, a
// folder of the one server the suite's fixture started ($VALDORO_TEST_WEB_SERVER names its
// folder).

#include "support/support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class WebServer {
public:
    // With Tls::on also an https port with a test CA's certificate and one nothing trusts.
    enum class Tls { off, on };
    explicit WebServer(Tls tls = Tls::off);
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;
    ~WebServer();

    // Puts a file of the served folder, "a/b.bin" at url("a/b.bin").
    void put(const std::string& name, const std::string& content) const;
    // The native path of a served file.
    std::string file_path(const std::string& name) const;

    // http://127.0.0.1:PORT/ + the file; `fault` is a fault path's prefix without slashes at
    // either end ("cut/4096", "status/500", "stall").
    std::string url(std::string_view name, std::string_view fault = {}) const;
    // Whether it serves https: asked for, and not the suite's shared server.
    bool has_tls() const;
    // https with the test CA's certificate, and with the certificate nothing trusts.
    std::string tls_url(std::string_view name) const;
    std::string untrusted_url(std::string_view name) const;
    // The test CA's certificate (PEM), for SSL_CERT_FILE.
    std::string ca_file() const;
    // A port of 127.0.0.1 where nothing listens (just now).
    static std::uint16_t closed_port();

    struct Request {
        // "GET /path HTTP/1.1"
        std::string line;
        // The Range header, empty when none.
        std::string range;
        int status = 0;
        std::uint64_t body_bytes = 0;
        // The server's serial number of the connection that carried it.
        std::string connection;
    };
    // The requests for this object's files answered so far, oldest first; with `at_least`, as
    // soon as that many are in the log (nginx writes a request's line just after its last byte,
    // so a client may be faster), or after 5 s with what there is.
    std::vector<Request> requests(std::size_t at_least = 0) const;

private:
    std::string port_file(const char* name) const;
    std::vector<Request> read_requests() const;

    std::optional<TempFolder> own_;
    // The server's folder (configuration, logs, ports) and the files' folder below its root.
    std::string server_folder_;
    std::string files_;
    // The path of the files' folder below the server's root: empty, or "NAME/".
    std::string prefix_;
    std::uint16_t port_ = 0;
};

} // namespace test
