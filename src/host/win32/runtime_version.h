#pragma once
// The installed WebView2 runtime, checked once before the engine starts: a runtime older than
// the launcher needs would start and then miss what the launcher asks of it.

#include "engine_loader.h"
#include "expected/expected.h"
#include "host/start_failure.h"

#include <string>

namespace host::win32 {

// The first generally available runtime: it has every event, setting and call the launcher
// needs without asking. What came later (drag regions, the request source kinds, the
// background colour) is asked for with QueryInterface and has a fallback.
inline constexpr wchar_t oldest_runtime[] = L"86.0.616.0";

// The installed runtime's version (with its channel, as the loader gives it) when it is at
// least `oldest`; otherwise runtime_missing or runtime_too_old.
Expected<std::wstring, StartError> usable_runtime(const EngineLoader& loader,
                                                  const wchar_t* oldest = oldest_runtime);

} // namespace host::win32
