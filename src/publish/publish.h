#pragma once
// Publishing a client package for the launcher's updates: every file once in a content-addressed
// store (objects/ab/abcdef…, named by its SHA-256), and the manifest that lists them, signed with
// the server team's minisign key. The rules of the manifest, its paths and its hashes are the
// service's own, so what is published is exactly what the launcher accepts.

#include "expected/expected.h"
#include "service/update_manifest.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace publish {

using Failure = std::string;

// Every file below `package`, sorted by path, with its size and SHA-256. Refuses a link, an entry
// that is neither a file nor a folder, a path the manifest may not hold (and so a package the
// launcher could not place on a player's disk), and a file that cannot be read.
Expected<std::vector<service::ManifestFile>, Failure> package_files(const std::string& package);

struct StoreCount {
    std::uint64_t written = 0;
    std::uint64_t written_bytes = 0;
    std::uint64_t kept = 0;
};

// Puts every file's content into `out`/objects once. An object already there with the right
// content is left as it is (objects never change once uploaded); any other is replaced. The new
// objects reach the disk before this returns, in batches rather than one flush per file.
Expected<StoreCount, Failure> write_objects(const std::string& package,
                                            const std::vector<service::ManifestFile>& files,
                                            const std::string& out);

// The version after the manifest in `out`: 1 when there is none. Refuses a manifest.json there
// that is not a manifest, so a version never goes back.
Expected<std::uint64_t, Failure> next_version(const std::string& out);

// The manifest of `files` with the profile's news, made at `now`.
service::Manifest new_manifest(std::vector<service::ManifestFile> files, std::uint64_t version,
                               std::chrono::sys_seconds now, std::chrono::days lifetime);

// The trusted comment of a manifest's signature.
std::string trusted_comment(std::uint64_t version);

// Signs the manifest's text with Debian's `minisign -S` and the secret key at `secret_key`, in a
// private folder that goes afterwards; the signature file's text. When the profile names an
// update key, the signature must check out with it: players would refuse any other.
Expected<std::string, Failure> sign(const std::string& manifest, std::uint64_t version,
                                    const std::string& secret_key);

// Puts the signature, then the manifest, in `out`, each in one step.
Expected<void, Failure> place_manifest(const std::string& out, const std::string& manifest,
                                       const std::string& signature);

// The manifest of a package that ships with the launcher: the one at `existing` when it lists
// exactly `files` (a package the server team published before), else version 0.
service::Manifest shipped_manifest(std::vector<service::ManifestFile> files,
                                   const std::string& existing, std::chrono::sys_seconds now);

} // namespace publish
