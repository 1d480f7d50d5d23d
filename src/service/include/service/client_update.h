#pragma once
// Client updates from the server team's mirrors: the signed manifest is fetched and checked, the
// files whose hash differs from the current package's are fetched (resumed where a cut left
// them, each checked by its hash), and a new package folder takes the current one's place in one
// step. A close or a power cut at any moment leaves the previous package whole and usable; the
// next update goes on from the bytes already fetched.
//
// The updates live in the update folder: <launcher root>/clientupdate when the player may write
// there, else the player's own ($XDG_DATA_HOME/valdoro/clientupdate,
// %LOCALAPPDATA%\Valdoro\clientupdate). resolve_package_dir (package.h) picks the newest verified
// package of those places.

#include "expected/expected.h"
#include "service/file_work.h"
#include "service/message.h"
#include "service/minisign.h"
#include "service/profile.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace service {

// Where a server team publishes its updates (the profile's "update" member).
struct UpdateSource {
    // Mirrors, tried in order: each ends in '/', below it manifest.json, manifest.json.minisig
    // and objects/.
    std::vector<std::string> urls;
    MinisignKey key;
};

// A newer package than the current one, checked and ready to fetch.
struct PendingUpdate {
    std::uint64_t version = 0;
    // The files to fetch and their bytes, less what earlier fetches left on the disk already.
    std::uint64_t files_to_fetch = 0;
    std::uint64_t bytes_to_fetch = 0;
    // The manifest's text and its signature, as fetched: apply_update checks them again, so
    // nothing else of this is trusted.
    std::string manifest;
    std::string signature;
    // The mirror that answered.
    std::string mirror;
};

struct UpdateCheck {
    // Nothing when the current package is the newest one.
    std::optional<PendingUpdate> pending;
    // The news of the newest verified manifest; empty when it brings none.
    std::vector<ProfileNews> news;
};

// Asks the mirrors in order for the manifest and its signature (5 s per request, 16 MiB at most)
// and checks them: the signature with `source.key`, a version not lower than the applied one, an
// expiry date not passed, every path a package path. Never blocks past about 10 s per mirror; a
// stop request ends it within 0.1 s. The message says why no update can be had (offline, a bad
// signature, …); a caller treats it as a quiet note, and the play goes on with the package there
// is.
Expected<UpdateCheck, Message> check_update(const UpdateSource& source,
                                            const std::optional<std::string>& launcher_folder,
                                            const std::stop_token& stop);

// Fetches what `update` needs (at most 4 files at once), checks each file's SHA-256 (a mismatch
// is fetched once more, then the update fails), and puts the new package in place. Progress
// counts the bytes fetched of bytes_to_fetch (Stage::copying while they move, Stage::finishing
// while the new package is written and takes its place). Asked to stop, it ends within 0.5 s and
// keeps what it fetched for the next time. Fails with a message that says why and that the game
// can be played with the current client; before fetching, a disk without room for the fetch and
// its staging fails with "Недостаточно места на диске: нужно ещё N МБ.".
Expected<void, Message> apply_update(const PendingUpdate& update, const UpdateSource& source,
                                     const std::optional<std::string>& launcher_folder,
                                     const FileWork& work = {});

// The news of the newest verified manifest on the disk, for a start without network; empty when
// there is none.
std::vector<ProfileNews> stored_update_news(const std::optional<std::string>& launcher_folder);

// The same for the manifests signed with `source`'s key (the one above takes the built-in
// profile's).
std::vector<ProfileNews> stored_update_news(const UpdateSource& source,
                                            const std::optional<std::string>& launcher_folder);

// The profile's update source; nothing when the profile has no "update" member (then the
// launcher makes no update traffic at all).
std::optional<UpdateSource> profile_update_source(const Profile& profile);

} // namespace service
