/*
 * Plays the publisher of client updates for the tests. Packages live in memory as maps from path
 * to content. The same map gives the manifest its sizes and hashes, and gives the server its
 * objects, stored under paths derived from those hashes. Keys and signatures come from running the
 * minisign program through the shell, with files in the key's own folder. Folders on disk are read
 * back into the same kind of map, so that an installed package can be compared with a published
 * one.
 */
#include "support/update_world.h"

#include "os/os.h"
#include "service/content_hash.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <thread>

namespace test {
namespace {

// Binary mode keeps line endings as they are on Windows. A file that cannot be opened reads as an
// empty string.
std::string read_whole(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A failure is recorded without ending the test, so callers go on with whatever files the command
// left.
void run(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status != 0) ADD_FAILURE() << command << " ended with " << status;
}

} // namespace

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes with every
// library; each byte is the low 8 bits of one output.
std::string bytes_of(std::uint32_t seed, std::size_t size) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// Input comes from /dev/null, so a prompt could not hang the run. The paths stand in single quotes
// and must contain none themselves.
SigningKey::SigningKey() {
    run("minisign -G -W -p '" + folder_.path("key.pub") + "' -s '" + folder_.path("key.sec") +
        "' >/dev/null 2>&1 </dev/null");
}

// The key file holds a comment line and then the key, so the second line is returned without its
// newline.
std::string SigningKey::public_line() const {
    auto text = folder_.read("key.pub");
    auto line = text.substr(text.find('\n') + 1);
    return line.substr(0, line.find('\n'));
}

service::MinisignKey SigningKey::public_key() const {
    auto key = service::read_minisign_key(public_line());
    EXPECT_TRUE(key) << public_line();
    return key.value_or(service::MinisignKey{});
}

// Each call reuses the same two file names, so one key must not sign from two threads at once. The
// version enters only the trusted comment; the message is not checked against it.
std::string SigningKey::sign(const std::string& message, std::uint64_t version) const {
    folder_.write("message", message);
    run("minisign -S -s '" + folder_.path("key.sec") + "' -m '" + folder_.path("message") +
        "' -x '" + folder_.path("message.minisig") + "' -t 'valdoro manifest version " +
        std::to_string(version) + "' >/dev/null 2>&1 </dev/null");
    return folder_.read("message.minisig");
}

service::Manifest manifest_of(const PackageFiles& files, std::uint64_t version,
                              std::chrono::sys_seconds expires) {
    service::Manifest manifest;
    manifest.version = version;
    manifest.created = "2027-01-01T00:00:00Z";
    manifest.expires = expires;
    // The map's order leaves the manifest's files sorted by path.
    for (const auto& [path, content] : files)
        manifest.files.push_back({path, content.size(), service::sha256(content)});
    manifest.news = {{"Обновление", "Новая версия " + std::to_string(version), std::nullopt}};
    return manifest;
}

// The manifest goes up after its objects, so it is never served before they are there. It is taken
// as given, so a test may pass one that does not match the files.
void publish(const WebServer& server, const SigningKey& key, const PackageFiles& files,
             const service::Manifest& manifest) {
    for (const auto& [path, content] : files)
        server.put(service::object_path(service::sha256(content)), content);
    publish_text(server, key, service::write_manifest(manifest), manifest.version);
}

void publish_text(const WebServer& server, const SigningKey& key, const std::string& manifest,
                  std::uint64_t version) {
    server.put("manifest.json.minisig", key.sign(manifest, version));
    server.put("manifest.json", manifest);
}

PackageFiles files_below(const std::string& folder) {
    PackageFiles files;
    const auto root = fs_path(folder);
    // A missing folder counts as an empty package; the iterator would throw on it.
    if (!std::filesystem::is_directory(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Folders are passed over, so an empty one leaves no trace in the result.
        if (!entry.is_regular_file()) continue;
        files[native_path(std::filesystem::relative(entry.path(), root).generic_string())] =
            read_whole(native_path(entry.path()));
    }
    return files;
}

PackageFiles shipped_files() {
    PackageFiles files;
    for (std::uint32_t i = 0; i < 12; ++i)
        files["models/part" + std::to_string(i) + ".dff"] = bytes_of(i, 1000 + i * 20000);
    files["samp.dll"] = bytes_of(100, 70000);
    files["data/handling.cfg"] = bytes_of(101, 3000);
    return files;
}

// The changed files get new seeds and new sizes: part1 goes from 21000 bytes to 30000, part5 from
// 101000 to 90000.
PackageFiles next_files() {
    auto files = shipped_files();
    files["models/part1.dff"] = bytes_of(201, 30000);
    files["models/part5.dff"] = bytes_of(205, 90000);
    files["samp.dll"] = bytes_of(206, 71000);
    files["maps/new/district.ipl"] = bytes_of(207, 12000);
    files.erase("data/handling.cfg");
    return files;
}

// Looks at the log at least once, so with at_least 0 it returns without waiting. The object's path
// is searched for anywhere in the request line, so requests through a fault path count too.
std::vector<WebServer::Request> UpdateWorld::object_requests(const std::string& content,
                                                             std::size_t at_least) const {
    const auto object = service::object_path(service::sha256(content));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::vector<WebServer::Request> found;
        for (const auto& request : server.requests())
            if (request.line.find(object) != std::string::npos) found.push_back(request);
        if (found.size() >= at_least || std::chrono::steady_clock::now() >= deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PackageDigests digests(const PackageFiles& files) {
    PackageDigests hashes;
    for (const auto& [path, content] : files)
        hashes[path] = service::to_hex(service::sha256(content));
    return hashes;
}

} // namespace test
