#pragma once
// The engine's requests answered from the embedded asset table: the app origin's files with
// their content types, everything else (other paths, other origins, the network) 404.

#include "webview2_sdk.h"

#include <optional>
#include <string>
#include <string_view>

namespace host::win32 {

HRESULT answer_resource_request(ICoreWebView2Environment* environment,
                                ICoreWebView2WebResourceRequestedEventArgs* request);

// The path of an app-origin URI as the asset table keys it ("/assets/bg.png"), without query or
// fragment; nothing for a URI on any other origin.
std::optional<std::string> asset_path(std::string_view uri);

} // namespace host::win32
