#pragma once
// The server profile the launcher was built for (profile/valdoro.json, or the file the build was
// configured with): the server's name, address, whether its status is asked, its links and news,
// and where its client updates come from.
// The configure step has checked it; what it leaves out takes the defaults below.

#include "service/server_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

struct ProfileLink {
    // The entry the page names: "site", "discord", "telegram", "vk", "youtube", "forum", or
    // "news1", "news2" for the cards.
    std::string entry;
    // An https:// URL, or nothing when the server team gave none.
    std::optional<std::string> url;
};

struct ProfileNews {
    std::string tag;
    std::string title;
    std::optional<std::string> url;
};

// Where the server team publishes client updates (the profile's "update" member).
struct ProfileUpdate {
    // Mirrors, tried in order: https:// (http:// only to this machine), each ending in '/'.
    std::vector<std::string> urls;
    // The minisign public key's base64 line ("RW…") that the manifests are signed with.
    std::string public_key;
};

struct Profile {
    std::string name = "Valdoro";
    // Always with its port: the profile's "host" gets ":7777".
    ServerAddress address{"127.0.0.1", game_port};
    // Whether the page shows the server's live status (the launcher asks the server for it).
    bool status = true;
    // The six tiles, in the page's order.
    std::vector<ProfileLink> links{{"site", {}}, {"discord", {}}, {"telegram", {}},
                                   {"vk", {}},   {"youtube", {}}, {"forum", {}}};
    std::vector<ProfileNews> news{{"Разработка", "CEF-клиент в пути", {}},
                                  {"Скоро", "Своя карта · районы", {}}};
    // Nothing when the profile names no update source: then there is no update traffic at all.
    std::optional<ProfileUpdate> update;
};

// A profile's JSON text over the defaults. Members of the wrong kind keep their default: the
// build refuses such a profile, so this only matters for texts that did not come through it.
Profile read_profile(std::string_view json);

// The profile compiled into this build.
const Profile& built_in_profile();

// The URL behind one of the page's entries (a tile's name, "news1", "news2"); nothing for an
// entry the profile gives no link or that does not exist.
std::optional<std::string> profile_link(const Profile& profile, std::string_view entry);

// The address the game is started with, read afresh: VALDORO_SERVER exactly as it is set, else
// the profile's "host:port".
std::string game_server_address();

// That address as host and port, for the status query and the page; nothing when it is neither
// form (VALDORO_SERVER may hold anything).
std::optional<ServerAddress> game_server();

} // namespace service
