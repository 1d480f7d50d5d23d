#pragma once
// The engine's requests for the page's files, answered by the core's rules (page_rules.h): the
// app origin's files with their content types, everything else (other paths, other origins, the
// network) 404.

#include "webview2_sdk.h"

namespace host::win32 {

HRESULT answer_resource_request(ICoreWebView2Environment* environment,
                                ICoreWebView2WebResourceRequestedEventArgs* request);

} // namespace host::win32
