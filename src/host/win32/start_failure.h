#pragma once
// How valdoro.exe ends when it cannot show its window: a message box in Russian for the player
// (no console is there to read), one line on standard error for whoever started it, and exit
// status 101. A program that drives the launcher (--automation) gets no box to dismiss.

#include <cstdint>
#include <string>

namespace host::win32 {

enum class Unattended { no, yes };

enum class StartFailure {
    loader_missing,  // WebView2Loader.dll is not beside the launcher, or cannot be loaded
    runtime_missing, // the loader finds no installed WebView2 runtime
    engine_failed,   // the runtime is there but would not start or make the web view
    window_failed,   // the system would not make the window
};

inline constexpr int start_up_failure = 101;

// The code CreateCoreWebView2EnvironmentWithOptions answers when no runtime is installed.
inline constexpr std::int32_t no_runtime_code = static_cast<std::int32_t>(0x80070002);

StartFailure start_failure_for(std::int32_t code);

// What the player reads: which component is missing and what to install.
std::wstring player_text(StartFailure failure, std::int32_t code);

// Reports and returns the exit status; `report` is the standard error line without "valdoro: ".
int fail_to_start(StartFailure failure, std::int32_t code, const std::string& report,
                  Unattended unattended);

} // namespace host::win32
