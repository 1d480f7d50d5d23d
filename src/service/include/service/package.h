#pragma once
// Where the server's client package lies: beside the launcher, as <launcher>/game, or as
// clientupdate/game in the launcher's folder or the nearest folder above it that has one; or,
// once the client has been updated, the newest update whose signed manifest checks out.
// Every look-up walks the disk afresh. The launcher folder is a parameter, so tests can point
// the search at a tree of their own; the host passes running_launcher_folder().

#include "service/minisign.h"

#include <optional>
#include <string>

namespace service {

// The folder of the running executable; nothing when the system cannot tell.
std::optional<std::string> running_launcher_folder();

// The nearest folder, from the launcher folder upwards, that holds clientupdate/game.
std::optional<std::string> find_package_root(const std::optional<std::string>& launcher_folder);

// The package the launcher was shipped with: <launcher>/game, else <root>/clientupdate/game.
std::optional<std::string> shipped_package_dir(const std::optional<std::string>& launcher_folder);

// The folder whose contents are deployed: the newest of the shipped package and the updates
// applied (update_store.h) whose manifest checks out with `update_key`; without a key, the
// shipped package.
std::optional<std::string> resolve_package_dir(const std::optional<std::string>& launcher_folder,
                                               const std::optional<MinisignKey>& update_key);

// The same with the key of the built-in profile's update source.
std::optional<std::string> resolve_package_dir(const std::optional<std::string>& launcher_folder);

} // namespace service
