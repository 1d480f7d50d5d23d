#pragma once
// Fetching the files of an update into the update folder's downloads: several at once, each on a
// connection of its own, each resumed by Range from where a cut left it and checked by its
// SHA-256 before it counts as fetched.

#include "expected/expected.h"
#include "service/content_hash.h"
#include "service/message.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace service {

// At most this many files are fetched at once.
inline constexpr std::size_t parallel_fetches = 4;

// One content of the new package, fetched once however many of its files hold it.
struct ObjectToFetch {
    Sha256 sha256{};
    std::uint64_t size = 0;
    // A file of the package that holds it, which a failure names.
    std::string path;
};

// The bytes earlier fetches left of the object in the update folder: all of them once its hash
// checked out, else those of the fetch under way.
std::uint64_t bytes_kept(const std::string& update_folder, const ObjectToFetch& object);

// Fetches every object from the mirrors (tried in order for each) into download/<sha256> of the
// update folder. An object whose bytes do not hash to its SHA-256 is fetched once more from the
// start, then fails the work, and nothing of it is kept. `fetched` is told, on the calling thread,
// the bytes fetched so far, every tenth of a second or so. A failure of one fetch, or a stop
// request, ends the others within a tenth of a second; what they fetched stays for the next
// time.
Expected<void, Message> fetch_objects(const std::vector<ObjectToFetch>& objects,
                                      const std::vector<std::string>& mirrors,
                                      const std::string& update_folder,
                                      const std::function<void(std::uint64_t)>& fetched,
                                      const std::stop_token& stop);

} // namespace service
