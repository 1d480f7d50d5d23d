#pragma once
// The script every shell injects into the app's pages before their own scripts run: the shared
// window.__VALDORO__ (bridge.js) with the shell's transport, which its engine decides.

#include <string>
#include <string_view>

namespace host {

enum class HostDrags { no, yes };

struct BridgeTransport {
    // The engine's part: defines post(text) → promise of the host's answer, and
    // receiveEvents(deliver), which hands every event the host pushes to deliver.
    std::string_view script;
    // The origin whose top-level pages get the bridge.
    std::string_view origin;
    // Whether the page's drag regions need the host's start_dragging (the engine does not move
    // the window by them itself).
    HostDrags host_drags;
    // The page's start-up data as JSON text (startup_data.h).
    std::string_view startup_json;
};

std::string bridge_script(const BridgeTransport& transport);

} // namespace host
