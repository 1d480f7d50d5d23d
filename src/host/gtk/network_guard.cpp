#include "network_guard.h"

#include "handles.h"
#include "host/page_rules.h"
#include "host/session.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace host::gtk {

namespace {

// The core's network schemes as the engine's content rules: one rule blocks each.
std::string content_rules() {
    auto rules = nlohmann::json::array();
    for (std::string_view scheme : network_schemes)
        rules.push_back({{"trigger", {{"url-filter", "^" + std::string(scheme) + ":"}}},
                         {"action", {{"type", "block"}}}});
    return rules.dump();
}

using OwnedFilter =
    std::unique_ptr<WebKitUserContentFilter, Release<webkit_user_content_filter_unref>>;
using OwnedError = std::unique_ptr<GError, Release<g_error_free>>;
using OwnedBytes = std::unique_ptr<GBytes, Release<g_bytes_unref>>;

// What the compilation needs until it ends; the store is held by the call in flight.
struct Pending {
    Owned<WebKitUserContentManager> content;
    std::function<void()> ready;
};

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    Owned<WebKitUserContentFilterStore> owned_store(WEBKIT_USER_CONTENT_FILTER_STORE(store));
    GError* error = nullptr;
    OwnedFilter filter(
        webkit_user_content_filter_store_save_finish(owned_store.get(), result, &error));
    OwnedError owned_error(error);
    if (filter) {
        webkit_user_content_manager_add_filter(pending->content.get(), filter.get());
    } else {
        report_to_stderr(
            std::string("the rules that keep the page off the network could not be compiled, "
                        "so the page loads without them: ") +
            (error ? error->message : "no reason given"));
    }
    pending->ready();
}

} // namespace

void guard_network(WebKitUserContentManager* content, const std::string& store_folder,
                   std::function<void()> ready) {
    // The store's reference goes to the call in flight; on_saved takes it back.
    WebKitUserContentFilterStore* store =
        webkit_user_content_filter_store_new(store_folder.c_str());
    const std::string rules = content_rules();
    OwnedBytes source(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(store, "network-guard", source.get(), nullptr, on_saved,
                                          new Pending{share(content), std::move(ready)});
}

} // namespace host::gtk
