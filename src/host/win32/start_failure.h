#pragma once
// Why valdoro.exe cannot show its window, in the words the player reads in a message box (no
// console is there to read).

#include <cstdint>
#include <string>
#include <string_view>

namespace host::win32 {

// Each cause has its own text, since each has its own remedy.
enum class StartFailure {
    loader_missing,     // WebView2Loader.dll is not beside the launcher, or cannot be loaded
    runtime_missing,    // the loader finds no installed WebView2 runtime
    runtime_too_old,    // the installed runtime is older than the launcher needs
    data_folder_denied, // the web view's data folder cannot be written
    data_folder_in_use, // another program (another launcher version) holds the data folder
    no_data_folder,     // the system names no %LOCALAPPDATA% for the web view's data
    engine_failed,      // the runtime is there but would not start or make the web view
    window_failed,      // the system would not make the window
    start_timed_out,    // the engine never got as far as showing the page
    page_failed,        // the engine could not load the launcher's page
    engine_stopped,     // the engine's processes ended while the launcher ran
};

// A start that cannot go on.
struct StartError {
    StartFailure failure;
    std::int32_t code;    // what the system or the engine answered
    std::string report;   // the standard error line without "valdoro: "
    std::wstring version; // for runtime_too_old: the runtime's version found
};

// "0x80070005": a code as the texts and the reports write it.
std::string code_text(std::int32_t code);

// The code CreateCoreWebView2EnvironmentWithOptions answers when no runtime is installed.
inline constexpr std::int32_t no_runtime_code = static_cast<std::int32_t>(0x80070002);

// The cause behind a code the engine answered with.
StartFailure start_failure_for(std::int32_t code);

// What the player reads: what is wrong and what to do. `runtime_version` is the version found,
// for runtime_too_old.
std::wstring player_text(StartFailure failure, std::int32_t code,
                         std::wstring_view runtime_version = {});

} // namespace host::win32
