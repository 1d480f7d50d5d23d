#pragma once
// Why valdoro.exe cannot show its window, in the words the player reads in a message box (no
// console is there to read).

#include <cstdint>
#include <string>

namespace host::win32 {

enum class StartFailure {
    loader_missing,  // WebView2Loader.dll is not beside the launcher, or cannot be loaded
    runtime_missing, // the loader finds no installed WebView2 runtime
    engine_failed,   // the runtime is there but would not start or make the web view
    window_failed,   // the system would not make the window
};

// The code CreateCoreWebView2EnvironmentWithOptions answers when no runtime is installed.
inline constexpr std::int32_t no_runtime_code = static_cast<std::int32_t>(0x80070002);

StartFailure start_failure_for(std::int32_t code);

// What the player reads: which component is missing and what to install.
std::wstring player_text(StartFailure failure, std::int32_t code);

} // namespace host::win32
