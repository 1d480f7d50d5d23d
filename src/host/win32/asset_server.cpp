#include "asset_server.h"

#include "com_object.h"
#include "host/app_origin.h"
#include "host/asset_table.h"
#include "origin.h"
#include "wide_text.h"

#include <shlwapi.h>

namespace host::win32 {

namespace {

// No header besides the type: in particular no security policy, which would stop the page's
// inline style sheet and script.
std::wstring headers_for(std::string_view content_type) {
    return L"Content-Type: " + wide(content_type);
}

} // namespace

std::optional<std::string> asset_path(std::string_view uri) {
    if (!is_on_origin(uri, app_origin)) return std::nullopt;
    std::string_view rest = uri.substr(app_origin.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? std::string("/") : std::string(rest);
}

HRESULT answer_resource_request(ICoreWebView2Environment* environment,
                                ICoreWebView2WebResourceRequestedEventArgs* request) {
    ComPtr<ICoreWebView2WebResourceRequest> details;
    HRESULT result = request->get_Request(&details);
    if (FAILED(result)) return result;
    LPWSTR uri = nullptr;
    result = details->get_Uri(&uri);
    if (FAILED(result)) return result;
    auto path = asset_path(taken_text(uri));

    const Asset* asset = path ? find_asset(*path) : nullptr;
    auto bytes = asset ? decompress(*asset) : std::nullopt;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (bytes) {
        auto body = adopted(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes->data()),
                                              static_cast<UINT>(bytes->size())));
        if (!body) return E_OUTOFMEMORY;
        result = environment->CreateWebResourceResponse(
            body.Get(), 200, L"OK", headers_for(asset->content_type).c_str(), &response);
    } else {
        result = environment->CreateWebResourceResponse(
            nullptr, 404, L"Not Found", headers_for("text/plain").c_str(), &response);
    }
    if (FAILED(result)) return result;
    return request->put_Response(response.Get());
}

} // namespace host::win32
