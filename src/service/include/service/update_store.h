#pragma once
// The update folder, where the client package's updates are kept:
//   game/                           the package the launcher was shipped with (never written here)
//   manifest.json                   that package's manifest, unsigned, as packaging wrote it
//   packages/<version>/             an update's whole package
//   packages/<version>.manifest.json and .minisig   its manifest and signature, as fetched
//   current                         the version in use: writing it is the one step that switches
//   download/<sha256>.part          a fetch under way, resumed from its size
//   download/<sha256>               a fetched file whose hash checked out
// The launcher's own update folder is the clientupdate folder package look-up finds (else one
// beside the launcher); when the player may not write there, updates go to the player's own
// ($XDG_DATA_HOME/valdoro/clientupdate, %LOCALAPPDATA%\Valdoro\clientupdate).

#include "expected/expected.h"
#include "service/message.h"
#include "service/minisign.h"
#include "service/update_manifest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// The launcher's own update folder; nothing without a launcher folder.
std::optional<std::string> own_update_folder(const std::optional<std::string>& launcher_folder);

// The player's own; nothing when the system names no per-user data folder.
std::optional<std::string> personal_update_folder();

// The folder updates are written to: the launcher's own when the player may write there, else the
// player's own, made when missing.
Expected<std::string, Message>
writable_update_folder(const std::optional<std::string>& launcher_folder);

// The parts of an update folder.
std::string packages_folder(const std::string& update_folder);
std::string package_folder(const std::string& update_folder, std::uint64_t version);
std::string package_manifest(const std::string& update_folder, std::uint64_t version);
std::string package_signature(const std::string& update_folder, std::uint64_t version);
std::string current_marker(const std::string& update_folder);
std::string downloads_folder(const std::string& update_folder);
std::string download_part(const std::string& update_folder, const Sha256& hash);
std::string download_done(const std::string& update_folder, const Sha256& hash);

// A package the launcher may deploy.
struct InstalledPackage {
    std::string folder;
    std::uint64_t version = 0;
    // The hash of every file, when a manifest lies beside the package.
    std::optional<Manifest> manifest;
};

// Why a manifest and its signature, as fetched or kept, are not to be trusted; nothing when they
// are (the manifest is then read into `manifest`).
enum class ManifestTrust { good, unreadable_signature, other_key, bad_signature, unreadable };
ManifestTrust check_signed_manifest(const MinisignKey& key, std::string_view manifest_text,
                                    std::string_view signature_text, Manifest& manifest);

// The package `current` names in the update folder: only when its manifest, checked with `key`,
// is that version's and every file it lists is there with its size.
std::optional<InstalledPackage> current_package(const std::string& update_folder,
                                                const MinisignKey& key);

// The package the launcher was shipped with, as package look-up finds it, with the version and
// hashes of the manifest beside it (version 0 without one).
std::optional<InstalledPackage> shipped_package(const std::optional<std::string>& launcher_folder);

// The newest of the shipped package and the current packages of both update folders (without a
// key, the shipped one): the package a play deploys. A tie goes to the shipped one, then to the
// launcher's own update folder.
std::optional<InstalledPackage> newest_package(const std::optional<std::string>& launcher_folder,
                                               const std::optional<MinisignKey>& key);

} // namespace service
