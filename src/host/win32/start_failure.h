#pragma once
// How valdoro.exe ends when it cannot show its window: a message box in Russian for the player
// (no console is there to read), one line on standard error for whoever started it, and exit
// status 101. A program that drives the launcher (--automation) gets no box to dismiss.

#include <cstdint>
#include <string>
#include <string_view>

namespace host::win32 {

enum class Unattended { no, yes };

// Each cause has its own text, since each has its own remedy.
enum class StartFailure {
    loader_missing,     // WebView2Loader.dll is not beside the launcher, or cannot be loaded
    runtime_missing,    // the loader finds no installed WebView2 runtime
    runtime_too_old,    // the installed runtime is older than the launcher needs
    data_folder_denied, // the web view's data folder cannot be written
    data_folder_in_use, // another program (another launcher version) holds the data folder
    engine_failed,      // the runtime is there but would not start or make the web view
    window_failed,      // the system would not make the window
};

inline constexpr int start_up_failure = 101;

// The code CreateCoreWebView2EnvironmentWithOptions answers when no runtime is installed.
inline constexpr std::int32_t no_runtime_code = static_cast<std::int32_t>(0x80070002);

// The cause behind a code the engine answered with.
StartFailure start_failure_for(std::int32_t code);

// What the player reads: what is wrong and what to do. `runtime_version` is the version found,
// for runtime_too_old.
std::wstring player_text(StartFailure failure, std::int32_t code,
                         std::wstring_view runtime_version = {});

// Reports and returns the exit status; `report` is the standard error line without "valdoro: ".
int fail_to_start(StartFailure failure, std::int32_t code, const std::string& report,
                  Unattended unattended, std::wstring_view runtime_version = {});

} // namespace host::win32
