#pragma once
// The installed WebView2 runtime, checked once before the engine starts: a runtime older than
// the launcher needs would start and then miss what the launcher asks of it.

#include "engine_loader.h"
#include "expected/expected.h"
#include "start_failure.h"

#include <string>

namespace host::win32 {

// The first generally available runtime: it has every event, setting and call the launcher
// needs without asking. What came later (drag regions, the request source kinds, the
// background colour) is asked for with QueryInterface and has a fallback.
inline constexpr wchar_t oldest_runtime[] = L"86.0.616.0";

// Why the runtime cannot serve the launcher.
struct RuntimeRefusal {
    StartFailure failure; // runtime_missing or runtime_too_old
    HRESULT code;
    std::wstring version; // the version found, if any
    std::string report;   // the standard error line without "valdoro: "
};

// The installed runtime's version (with its channel, as the loader gives it) when it is at
// least `oldest`.
Expected<std::wstring, RuntimeRefusal> usable_runtime(const EngineLoader& loader,
                                                      const wchar_t* oldest = oldest_runtime);

} // namespace host::win32
