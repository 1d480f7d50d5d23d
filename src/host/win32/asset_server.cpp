#include "asset_server.h"

#include "com_object.h"
#include "host/page_rules.h"
#include "origin.h"
#include "wide_text.h"

#include <cstring>
#include <objbase.h>

namespace host::win32 {

namespace {

// The bytes in a stream of their own. Not SHCreateMemStream: its streams may be used from one
// thread only before Windows 8, and the engine reads the body on threads of its own.
ComPtr<IStream> stream_of(const std::string& bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return {};
    if (void* place = GlobalLock(memory)) {
        std::memcpy(place, bytes.data(), bytes.size());
        GlobalUnlock(memory);
    } else {
        GlobalFree(memory);
        return {};
    }
    // The stream frees the memory when it goes.
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return {};
    }
    return stream;
}

} // namespace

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
        body = stream_of(answer.body);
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
