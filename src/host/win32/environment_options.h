#pragma once
// The options the engine is created with: the engine's defaults, given the way the SDK's own
// options object gives them. The page's origin needs no registration: it is a plain http one,
// answered by the host (see web_view.h).

#include "com_object.h"

namespace host::win32 {

ComPtr<ICoreWebView2EnvironmentOptions> environment_options();

} // namespace host::win32
