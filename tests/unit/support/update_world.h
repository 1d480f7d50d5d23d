#pragma once
// A server team's side of client updates, for the tests: a signing key made with minisign, and
// packages published as a content-addressed store on a real nginx on loopback.

#include "service/client_update.h"
#include "service/package.h"
#include "service/update_manifest.h"
#include "support/support.h"
#include "support/web_server.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A package's files: '/'-separated path, then content.
using PackageFiles = std::map<std::string, std::string>;

// `size` bytes that differ with `seed`, the same every run.
std::string bytes_of(std::uint32_t seed, std::size_t size);

// A minisign key pair without a password (minisign -G -W), in a folder of its own.
class SigningKey {
public:
    SigningKey();
    service::MinisignKey public_key() const;
    // The public key's base64 line.
    std::string public_line() const;
    // A .minisig for the message, with the trusted comment publishing gives it.
    std::string sign(const std::string& message, std::uint64_t version) const;

private:
    TempFolder folder_;
};

// The manifest of the files, expiring in 90 days unless told otherwise.
service::Manifest
manifest_of(const PackageFiles& files, std::uint64_t version,
            std::chrono::sys_seconds expires = std::chrono::floor<std::chrono::seconds>(
                std::chrono::system_clock::now() + std::chrono::days(90)));

// Puts the objects of the manifest's files, then its text and signature, on the server.
void publish(const WebServer& server, const SigningKey& key, const PackageFiles& files,
             const service::Manifest& manifest);
// The same for a manifest given as its text, signed as it stands.
void publish_text(const WebServer& server, const SigningKey& key, const std::string& manifest,
                  std::uint64_t version);

// The files below a folder, read back.
PackageFiles files_below(const std::string& folder);

// Each file's SHA-256 in hex, which a failed comparison shows instead of the bytes.
using PackageDigests = std::map<std::string, std::string>;
PackageDigests digests(const PackageFiles& files);

// A package the launcher was shipped with: files in folders, of a few sizes.
PackageFiles shipped_files();
// Its next version: three files changed, one added, one dropped.
PackageFiles next_files();

// The launcher runs from X/launcher; its package is X/clientupdate/game, the player's data
// folder X/data.
class UpdateWorld : public ::testing::Test {
protected:
    UpdateWorld() { x.make_folder("launcher"); }

    // Ships the files as clientupdate/game, with the manifest packaging writes beside it (or
    // none).
    void ship(const PackageFiles& files, std::optional<std::uint64_t> version = 0) const {
        for (const auto& [path, content] : files)
            x.write("clientupdate/game/" + path, content);
        if (version)
            x.write("clientupdate/manifest.json",
                    service::write_manifest(manifest_of(files, *version)));
    }

    std::string launcher() const { return x.path("launcher"); }

    service::UpdateSource source(std::string_view fault = {}) const {
        return {{server.url("", fault)}, key.public_key()};
    }

    // Ships shipped_files() and publishes them with one more file as version 1; the files of
    // version 1.
    PackageFiles publish_one_more(const std::string& path, const std::string& content) const {
        ship(shipped_files());
        auto next = shipped_files();
        next[path] = content;
        publish(server, key, next, manifest_of(next, 1));
        return next;
    }

    // Where a fetch of this content under way keeps its bytes.
    std::string part_of(const std::string& content) const {
        return x.path("clientupdate/download/" + service::to_hex(service::sha256(content)) +
                      ".part");
    }

    // A mirror where nothing listens.
    service::UpdateSource refused_source() const {
        return {{"http://127.0.0.1:" + std::to_string(WebServer::closed_port()) + "/"},
                key.public_key()};
    }

    std::optional<std::string> package_in_use() const {
        return service::resolve_package_dir(launcher(), key.public_key());
    }

    PackageDigests files_in_use() const {
        auto folder = package_in_use();
        return digests(folder ? files_below(*folder) : PackageFiles{});
    }

    service::PendingUpdate pending_update() const {
        auto checked = service::check_update(source(), launcher(), {});
        EXPECT_TRUE(checked) << checked.error();
        if (!checked || !checked->pending) {
            ADD_FAILURE() << "no update pending";
            return {};
        }
        return *checked->pending;
    }

    // The requests for the object of this content; with `at_least`, once that many are in the
    // server's log (it writes a request's line just after the last byte), or after 5 s.
    std::vector<WebServer::Request> object_requests(const std::string& content,
                                                    std::size_t at_least = 0) const;

    TempFolder x;
    ScopedEnvironment data{"XDG_DATA_HOME", x.path("data")};
    WebServer server;
    SigningKey key;
};

} // namespace test
