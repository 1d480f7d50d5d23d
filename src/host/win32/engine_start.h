#pragma once
// How the shell gets its web engine: from the WebView2 runtime installed on the system, found by
// the loader beside the launcher (or from a stand-in engine in the tests).

#include "com_object.h"
#include "host/start_failure.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace host::win32 {

using EnvironmentReady = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// The code CreateCoreWebView2EnvironmentWithOptions answers when no runtime is installed.
inline constexpr std::int32_t no_runtime_code = static_cast<std::int32_t>(0x80070002);

// The cause behind a code the engine answered with.
StartFailure start_failure_for(std::int32_t code);

// Asks for the engine and returns: nothing when the request is on its way, after which `ready`
// may be called from the main loop with the environment or the engine's code (or never: the
// shell's watchdog is there for that), or why the request could not be made at all.
using StartEngine = std::function<std::optional<StartError>(EnvironmentReady* ready)>;

// The installed runtime, when it is there and new enough, with its data in the user's own
// folder under %LOCALAPPDATA%.
std::optional<StartError> start_installed_engine(EnvironmentReady* ready);

} // namespace host::win32
