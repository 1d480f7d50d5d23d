#pragma once
// The options the engine is created with: the launcher's own scheme registered, so that the
// engine lets the host answer its requests; everything else at the engine's defaults.

#include "com_object.h"

#include <string>

namespace host::win32 {

// `scheme` without "://"; its URIs have an authority ("scheme://app/...").
ComPtr<ICoreWebView2EnvironmentOptions> environment_options(const std::wstring& scheme);

} // namespace host::win32
