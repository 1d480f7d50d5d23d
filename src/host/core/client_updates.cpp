#include "host/client_updates.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace host {

namespace {

std::string event(std::string_view name, nlohmann::json payload) {
    // Texts of the network that are not valid UTF-8 get U+FFFD rather than failing the event.
    return nlohmann::json{{"name", name}, {"payload", std::move(payload)}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool same_news(const std::vector<service::ProfileNews>& a,
               const std::vector<service::ProfileNews>& b) {
    return std::ranges::equal(a, b,
                              [](const service::ProfileNews& x, const service::ProfileNews& y) {
                                  return x.tag == y.tag && x.title == y.title && x.url == y.url;
                              });
}

} // namespace

std::string update_event(const Expected<service::UpdateCheck, service::Message>& check) {
    if (!check) return event("update", {{"state", "unchecked"}, {"message", check.error()}});
    if (!check->pending) return event("update", {{"state", "current"}});
    return event("update", {{"state", "available"},
                            {"bytes", check->pending->bytes_to_fetch},
                            {"files", check->pending->files_to_fetch},
                            {"version", check->pending->version}});
}

std::string fetch_stage_event(std::uint64_t bytes) {
    return event("play_stage", {{"stage", "fetch"}, {"bytes", bytes}});
}

std::string install_stage_event() {
    return event("play_stage", {{"stage", "install"}});
}

std::string news_event(const std::vector<service::ProfileNews>& news) {
    nlohmann::json cards = nlohmann::json::array();
    for (const auto& card : news)
        cards.push_back({{"tag", card.tag}, {"title", card.title}, {"link", card.url.has_value()}});
    return event("news", std::move(cards));
}

ClientUpdates::ClientUpdates(Shell& shell, const service::Profile& profile,
                             std::optional<std::string> launcher_folder)
    : shell_(shell), source_(service::profile_update_source(profile)),
      launcher_folder_(std::move(launcher_folder)), profile_news_(profile.news), shown_(profile) {
    if (!source_) return;
    if (auto stored = service::stored_update_news(*source_, launcher_folder_); !stored.empty())
        shown_.news = std::move(stored);
}

ClientUpdates::~ClientUpdates() {
    stop();
}

void ClientUpdates::check_once() {
    if (!source_ || check_.joinable()) return;
    check_ = std::jthread([this](const std::stop_token& stop) {
        auto check = service::check_update(*source_, launcher_folder_, stop);
        if (!stop.stop_requested()) tell(check);
    });
}

void ClientUpdates::stop() {
    if (!check_.joinable()) return;
    check_.request_stop();
    check_.join();
}

void ClientUpdates::tell(const Expected<service::UpdateCheck, service::Message>& check) {
    std::optional<std::vector<service::ProfileNews>> news;
    // A manifest without news leaves the cards to the profile.
    if (check) news = check->news.empty() ? profile_news_ : check->news;
    shell_.post_to_main([this, event = update_event(check), news = std::move(news)]() mutable {
        shell_.emit(event);
        if (!news || same_news(*news, shown_.news)) return;
        shown_.news = std::move(*news);
        shell_.emit(news_event(shown_.news));
    });
}

Expected<void, service::Message> ClientUpdates::before_play(const service::FileWork& work) {
    if (!source_) return {};
    auto install = [this] {
        shell_.post_to_main([&shell = shell_] { shell.emit(install_stage_event()); });
    };
    if (declined_) {
        install();
        return {};
    }
    auto check = service::check_update(*source_, launcher_folder_, work.stop);
    tell(check);
    if (check && check->pending) {
        shell_.post_to_main([&shell = shell_, bytes = check->pending->bytes_to_fetch] {
            shell.emit(fetch_stage_event(bytes));
        });
        if (auto applied = service::apply_update(*check->pending, *source_, launcher_folder_, work);
            !applied) {
            declined_ = true;
            return unexpected(applied.error());
        }
    }
    install();
    return {};
}

} // namespace host
