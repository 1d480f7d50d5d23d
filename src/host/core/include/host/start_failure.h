#pragma once
// Why the launcher cannot show its window: the cause, the one line standard error gets, and the
// words the player reads where the shell can show them (a message box; a desktop program has no
// console). The causes past the start policy's own (start_policy.h) are those of the engines the
// shells start; each cause has its own text, since each has its own remedy.

#include "service/message.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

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
    another_account,    // started elevated as another account than the desktop's, whose data
                        // the engine's processes cannot use
};

// Whether Microsoft still offers the engine for the player's system: not for Windows 7 SP1 and
// 8.1, whose last runtime (109) it no longer distributes and whose current installers refuse to
// run there.
enum class EngineSupply { offered, ended };

// Microsoft's page of the runtime's installers, and the start-failure box's button that opens it.
inline constexpr std::string_view engine_download_page =
    "https://developer.microsoft.com/microsoft-edge/webview2/";
inline constexpr std::string_view engine_download_button = "Открыть страницу загрузки";

// A start that cannot go on.
struct StartError {
    StartFailure failure;
    std::int32_t code;       // what the system or the engine answered
    std::string stderr_line; // the standard error line without "valdoro: "
    // For runtime_too_old: the runtime's version found, and the oldest the launcher takes.
    std::string found_version = {};
    std::string needed_version = {};
};

// "0x80070005": a code as the texts and the standard error lines write it.
std::string code_text(std::int32_t code);

// What the player reads: what is wrong and what to do.
service::Message player_text(const StartError& error, EngineSupply supply = EngineSupply::offered);

// Whether the text for `failure` advises getting the runtime from Microsoft, whose download page
// the box then offers. Where Microsoft offers none for the system, nothing does.
bool advises_engine_download(StartFailure failure, EngineSupply supply);

} // namespace host
