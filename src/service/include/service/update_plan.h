#pragma once
// What an update needs: which contents of the new package lie on the disk already (in the current
// package, by hash) and which must be fetched.

#include "expected/expected.h"
#include "service/message.h"
#include "service/object_fetch.h"
#include "service/update_manifest.h"
#include "service/update_store.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace service {

struct UpdatePlan {
    // A file of the current package for each content the new package shares with it.
    std::map<Sha256, std::string> on_disk;
    // The other contents, each once.
    std::vector<ObjectToFetch> to_fetch;
    // The bytes of to_fetch less those earlier fetches left.
    std::uint64_t bytes_to_fetch = 0;
    // The bytes of the new package's files that come from on_disk.
    std::uint64_t bytes_on_disk = 0;
};

// The current package's hashes come from its manifest; only a package without one is read and
// hashed (a stop request ends that with stopped_message).
Expected<UpdatePlan, Message> plan_update(const Manifest& next,
                                          const std::optional<InstalledPackage>& current,
                                          const std::string& update_folder,
                                          const std::stop_token& stop);

} // namespace service
