#include "network_guard.h"

#include <memory>

namespace host {

namespace {

// The engine's content rules know no alternation, hence one rule per scheme family.
constexpr char rules[] = R"([
  {"trigger": {"url-filter": "^https?:"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^wss?:"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^ftp:"}, "action": {"type": "block"}}
])";

struct Pending {
    WebKitUserContentManager* content;
    std::function<void()> ready;
};

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
    if (filter) {
        webkit_user_content_manager_add_filter(pending->content, filter);
        webkit_user_content_filter_unref(filter);
    }
    g_object_unref(store);
    g_object_unref(pending->content);
    pending->ready();
}

} // namespace

void guard_network(WebKitUserContentManager* content, const std::string& store_folder,
                   std::function<void()> ready) {
    WebKitUserContentFilterStore* store =
        webkit_user_content_filter_store_new(store_folder.c_str());
    GBytes* source = g_bytes_new_static(rules, sizeof rules - 1);
    g_object_ref(content);
    webkit_user_content_filter_store_save(store, "network-guard", source, nullptr, on_saved,
                                          new Pending{content, std::move(ready)});
    g_bytes_unref(source);
}

} // namespace host
