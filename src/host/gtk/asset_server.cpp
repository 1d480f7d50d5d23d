#include "asset_server.h"

#include "handles.h"
#include "host/page_rules.h"
#include "origin.h"

#include <string>

namespace host::gtk {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
    auto answer = serve_asset(webkit_uri_scheme_request_get_uri(request), app_origin);
    // The stream keeps the bytes for as long as the engine reads them.
    auto* owned = new std::string(std::move(answer.body));
    auto size = static_cast<gint64>(owned->size());
    GBytes* data = g_bytes_new_with_free_func(
        owned->data(), owned->size(), +[](gpointer s) { delete static_cast<std::string*>(s); },
        owned);
    Owned<GInputStream> body(g_memory_input_stream_new_from_bytes(data));
    g_bytes_unref(data);

    const std::string content_type(answer.content_type);
    Owned<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          std::string(answer.reason).c_str());
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // The type once more as a header, the only one. The response takes the headers over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

void serve_assets(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, std::string(app_scheme).c_str(), serve, nullptr,
                                           nullptr);
}

} // namespace host::gtk
