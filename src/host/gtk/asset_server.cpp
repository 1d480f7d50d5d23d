#include "asset_server.h"

#include "handles.h"
#include "host/app_origin.h"
#include "host/asset_table.h"
#include "origin.h"

#include <string>

namespace host::gtk {

namespace {

void answer(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status,
            const char* content_type) {
    Owned<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body, length));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    // The type once more as a header, which is all the page's own fetch() can see of it. No
    // other header: in particular no security policy, which would stop the page's inline style
    // sheet and script. The response takes the headers over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    // Other hosts on the scheme are not the app; they get nothing.
    const Asset* asset = is_on_origin(webkit_uri_scheme_request_get_uri(request), app_origin)
                             ? find_asset(webkit_uri_scheme_request_get_path(request))
                             : nullptr;
    auto bytes = asset ? decompress(*asset) : std::nullopt;
    if (!bytes) {
        Owned<GInputStream> empty(g_memory_input_stream_new());
        answer(request, empty.get(), 0, 404, "text/plain");
        return;
    }
    // The stream keeps the bytes for as long as the engine reads them.
    auto* owned = new std::string(std::move(*bytes));
    auto size = static_cast<gint64>(owned->size());
    GBytes* data = g_bytes_new_with_free_func(
        owned->data(), owned->size(), +[](gpointer s) { delete static_cast<std::string*>(s); },
        owned);
    Owned<GInputStream> body(g_memory_input_stream_new_from_bytes(data));
    g_bytes_unref(data);
    answer(request, body.get(), size, 200, std::string(asset->content_type).c_str());
}

} // namespace

void serve_assets(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, std::string(app_scheme).c_str(), serve, nullptr,
                                           nullptr);
}

} // namespace host::gtk
