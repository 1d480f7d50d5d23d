#include "service/profile.h"

#include "os/os.h"

#include <nlohmann/json.hpp>

namespace service {

// The profile's JSON text, embedded when the program is built.
extern const char profile_text[];

namespace {

using Json = nlohmann::json;

std::optional<std::string> link_member(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

void read_text(const Json& object, const char* key, std::string& into) {
    auto found = object.find(key);
    if (found != object.end() && found->is_string()) into = found->get<std::string>();
}

// The "update" member when it has both its parts; anything else is no update source.
std::optional<ProfileUpdate> read_update(const Json& object) {
    auto update = object.find("update");
    if (update == object.end() || !update->is_object()) return std::nullopt;
    auto urls = update->find("urls");
    auto key = update->find("publicKey");
    if (urls == update->end() || !urls->is_array() || urls->empty() || key == update->end() ||
        !key->is_string())
        return std::nullopt;
    ProfileUpdate read{{}, key->get<std::string>()};
    for (const auto& url : *urls) {
        if (!url.is_string()) return std::nullopt;
        read.urls.push_back(url.get<std::string>());
    }
    return read;
}

} // namespace

Profile read_profile(std::string_view json) {
    Profile profile;
    auto parsed = Json::parse(json, nullptr, false);
    if (!parsed.is_object()) return profile;
    read_text(parsed, "name", profile.name);
    if (auto address = parsed.find("address"); address != parsed.end() && address->is_string())
        if (auto read = read_server_address(address->get<std::string>())) profile.address = *read;
    if (auto status = parsed.find("status"); status != parsed.end() && status->is_boolean())
        profile.status = status->get<bool>();
    if (auto links = parsed.find("links"); links != parsed.end() && links->is_object())
        for (auto& link : profile.links)
            link.url = link_member(*links, link.entry.c_str());
    if (auto news = parsed.find("news"); news != parsed.end() && news->is_array()) {
        profile.news.clear();
        for (const auto& entry : *news) {
            if (!entry.is_object()) continue;
            ProfileNews card;
            read_text(entry, "tag", card.tag);
            read_text(entry, "title", card.title);
            card.url = link_member(entry, "link");
            profile.news.push_back(std::move(card));
        }
    }
    profile.update = read_update(parsed);
    return profile;
}

const Profile& built_in_profile() {
    static const Profile profile = read_profile(profile_text);
    return profile;
}

std::optional<std::string> profile_link(const Profile& profile, std::string_view entry) {
    for (const auto& link : profile.links)
        if (link.entry == entry) return link.url;
    for (std::size_t i = 0; i < profile.news.size(); ++i)
        if (entry == "news" + std::to_string(i + 1)) return profile.news[i].url;
    return std::nullopt;
}

std::string game_server_address() {
    const auto& address = built_in_profile().address;
    return os::environment("VALDORO_SERVER")
        .value_or(address.host + ":" + std::to_string(address.port));
}

std::optional<ServerAddress> game_server() {
    return read_server_address(game_server_address());
}

} // namespace service
