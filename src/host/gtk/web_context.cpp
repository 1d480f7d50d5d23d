#include "web_context.h"

#include "asset_server.h"
#include "handles.h"
#include "host/app_config.h"

namespace host::gtk {

namespace {

std::string profile_path(const char* base) {
    OwnedText path(g_build_filename(base, std::string(config::profile_folder).c_str(), nullptr));
    return path.get();
}

} // namespace

std::string cache_folder() {
    return profile_path(g_get_user_cache_dir());
}

WebKitWebContext* create_web_context() {
    auto data = profile_path(g_get_user_data_dir());
    auto cache = cache_folder();
    Owned<WebKitWebsiteDataManager> storage(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage.get());
    // Everything the page loads comes out of the program's memory; a web cache would only keep
    // a second copy of it.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    serve_assets(context);
    return context;
}

} // namespace host::gtk
