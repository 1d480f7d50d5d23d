#pragma once
// Building an update's package folder from what lies on the disk, and the one step that puts it in
// use: every file linked (or, where the system cannot link, copied) from the current package or
// the downloads, flushed to the disk, the manifest written last, and only then the update folder's
// `current` switched to it.

#include "expected/expected.h"
#include "service/content_hash.h"
#include "service/file_work.h"
#include "service/message.h"
#include "service/update_manifest.h"

#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// Makes package_folder(update_folder, manifest.version) anew with exactly the manifest's files:
// each from `sources` (a file of that content) or else from the update folder's downloads, a
// second name of it where the volume allows, a durable copy where it does not. Everything is on
// the disk when this returns; the package is not in use yet.
Expected<void, Message> build_package(const std::string& update_folder, const Manifest& manifest,
                                      const std::map<Sha256, std::string>& sources,
                                      const std::stop_token& stop);

// Writes the package's signature, then its manifest, then `current` naming it: a crash before the
// last write leaves the package in use as it was.
Expected<void, Message> switch_to_package(const std::string& update_folder, std::uint64_t version,
                                          std::string_view manifest_text,
                                          std::string_view signature_text);

// Removes what the update folder no longer needs: the packages and manifests of other versions
// than `keep`, and every download that is not one of `keep_downloads`. Best effort.
void remove_stale(const std::string& update_folder, std::uint64_t keep,
                  const std::vector<Sha256>& keep_downloads);

} // namespace service
