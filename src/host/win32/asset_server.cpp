#include "asset_server.h"

#include "com_object.h"
#include "host/page_rules.h"
#include "origin.h"
#include "wide_text.h"

#include <shlwapi.h>

namespace host::win32 {

HRESULT answer_resource_request(ICoreWebView2Environment* environment,
                                ICoreWebView2WebResourceRequestedEventArgs* request) {
    ComPtr<ICoreWebView2WebResourceRequest> details;
    HRESULT result = request->get_Request(&details);
    if (FAILED(result)) return result;
    LPWSTR uri = nullptr;
    result = details->get_Uri(&uri);
    if (FAILED(result)) return result;
    auto answer = serve_asset(taken_text(uri), app_origin);

    // A refusal has no body at all, not an empty one.
    ComPtr<IStream> body;
    if (answer.status == 200) {
        body = adopted(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                         static_cast<UINT>(answer.body.size())));
        if (!body) return E_OUTOFMEMORY;
    }
    ComPtr<ICoreWebView2WebResourceResponse> response;
    result = environment->CreateWebResourceResponse(
        body.Get(), answer.status, wide(answer.reason).c_str(),
        (L"Content-Type: " + wide(answer.content_type)).c_str(), &response);
    if (FAILED(result)) return result;
    return request->put_Response(response.Get());
}

} // namespace host::win32
