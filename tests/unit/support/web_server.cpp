/*
 * Gives a test a folder served by nginx, either on a server started for the object or inside one
 * that is already running. Both cases leave the same state behind: the server's folder, the folder
 * of served files, the path prefix and the port. Files are published by writing them straight to
 * disk, while ports, certificate and access log are looked up in the server's folder. The prefix
 * goes into every URL and also picks this object's requests out of a log that others may share.
 */
#include "support/web_server.h"

#include "os/os.h"
#include "os/udp_socket.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test {

namespace {

// A missing file reads as empty, which the log reader takes as no requests, while the port readers
// throw from std::stoi.
std::string read_text(const std::string& path) {
    std::ifstream file(fs_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The arguments reach the shell as they are, so callers quote the paths in them.
std::string script_command(const std::string& arguments) {
    return "bash '" VALDORO_WEB_SERVER_SCRIPT "' " + arguments;
}

// Going through a number drops the file's trailing newline, which would otherwise end up inside
// the URL.
std::string port_text(const std::string& path) {
    return std::to_string(std::stoi(read_text(path)));
}

// Only tabs separate fields, so a request line such as "GET /a HTTP/1.1" stays in one piece.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');)
        fields.push_back(field);
    return fields;
}

} // namespace

WebServer::WebServer(Tls tls) {
    // The shared server runs already, so the tls argument has no effect here.
    if (auto shared = os::environment("VALDORO_TEST_WEB_SERVER")) {
        // One folder of the suite's server per object, under a name no other test takes.
        server_folder_ = *shared;
        std::string folder = "t";
        folder += std::to_string(std::random_device{}());
        files_ = os::join(os::join(server_folder_, "root"), folder);
        // With the folder "t42", a file a.bin is served at /t42/a.bin.
        prefix_ = folder + '/';
        std::filesystem::create_directories(fs_path(files_));
    } else {
        // Holding a value here also tells the destructor that there is a server to stop.
        own_.emplace();
        server_folder_ = own_->path("server");
        files_ = own_->path("root");
        own_->make_folder("root");
        std::string command = script_command("start '" + server_folder_ + "' '" + files_ + "'" +
                                             (tls == Tls::on ? " --tls" : "") + " >/dev/null");
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("the web server did not start: " + command);
    }
    port_ = static_cast<std::uint16_t>(std::stoi(read_text(port_file("port"))));
}

WebServer::~WebServer() {
    // This runs before own_ is destroyed, so the script still finds the server's folder. A shared
    // server is left running.
    if (own_) std::system(script_command("stop '" + server_folder_ + "'").c_str());
}

std::string WebServer::port_file(const char* name) const {
    return os::join(server_folder_, name);
}

void WebServer::put(const std::string& name, const std::string& content) const {
    auto file = fs_path(file_path(name));
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the content is readable once put
    // returns. An existing file is overwritten in place.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

std::string WebServer::file_path(const std::string& name) const {
    return join_relative(files_, name);
}

// The fault comes before the prefix: "status/500" and "a.bin" give /status/500/t42/a.bin on a
// shared server, and /status/500/a.bin on one of its own.
std::string WebServer::url(std::string_view name, std::string_view fault) const {
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/";
    if (!fault.empty()) url += std::string(fault) + "/";
    return url + prefix_ + std::string(name);
}

bool WebServer::has_tls() const {
    return std::filesystem::exists(fs_path(port_file("tls_port")));
}

// Throws when the server has no https port file, so check has_tls first.
std::string WebServer::tls_url(std::string_view name) const {
    return "https://127.0.0.1:" + port_text(port_file("tls_port")) + "/" + prefix_ +
           std::string(name);
}

std::string WebServer::untrusted_url(std::string_view name) const {
    return "https://127.0.0.1:" + port_text(port_file("untrusted_port")) + "/" + prefix_ +
           std::string(name);
}

std::string WebServer::ca_file() const {
    return port_file("ca.pem");
}

std::uint16_t WebServer::closed_port() {
    // A port the system hands out for datagrams is one no TCP server of this machine listens on,
    // as good as always.
    auto socket = os::UdpSocket::open_at({{127, 0, 0, 1}, 0});
    if (!socket) throw std::runtime_error("no socket for a free port");
    return socket->local_endpoint()->port;
}

// Reads the whole log anew on each pass. After the deadline the result may hold fewer than
// at_least, so callers must check its size.
std::vector<WebServer::Request> WebServer::requests(std::size_t at_least) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto logged = read_requests();
    while (logged.size() < at_least && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        logged = read_requests();
    }
    return logged;
}

std::vector<WebServer::Request> WebServer::read_requests() const {
    std::vector<Request> requests;
    std::istringstream log(read_text(port_file("access.log")));
    for (std::string line; std::getline(log, line);) {
        auto fields = fields_of(line);
        // A line with fewer than five fields, such as one still being written, is skipped. The
        // slash before the prefix keeps "/t142/" from passing for "t42/"; with an empty prefix the
        // slash alone is looked for.
        if (fields.size() < 5 || fields[0].find("/" + prefix_) == std::string::npos) continue;
        // nginx logs "-" for an empty value, which becomes an empty range here.
        requests.push_back({fields[0], fields[1] == "-" ? std::string() : fields[1],
                            std::stoi(fields[2]), std::stoull(fields[3]), fields[4]});
    }
    return requests;
}

} // namespace test
