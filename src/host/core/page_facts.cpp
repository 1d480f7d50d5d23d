#include "host/page_facts.h"

#include "host/version.h"

namespace host {

nlohmann::json page_facts(const service::Profile& profile, const std::string& game_address,
                          bool updates) {
    auto address = service::read_server_address(game_address);
    nlohmann::json links = nlohmann::json::object();
    for (const auto& link : profile.links)
        links[link.entry] = link.url.has_value();
    nlohmann::json news = nlohmann::json::array();
    for (const auto& card : profile.news)
        news.push_back({{"tag", card.tag}, {"title", card.title}, {"link", card.url.has_value()}});
    return {
        {"version", config::version},
        // An override that is no address is shown as it is: that is what the game gets.
        {"server", address ? service::shown_address(*address) : game_address},
        {"status", profile.status},
        {"update", updates},
        {"links", std::move(links)},
        {"news", std::move(news)},
    };
}

} // namespace host
