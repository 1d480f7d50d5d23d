#pragma once
// The script every shell injects into the app's pages before their own scripts run: the shared
// window.__VALDORO__ (bridge.js) with the shell's transport, which its engine decides.

#include <string>
#include <string_view>

namespace host {

enum class HostDrags { no, yes };

struct BridgeTransport {
    // The engine's part: defines post(text) → promise of the host's answer,
    // receiveEvents(deliver), which hands every event the host pushes to deliver, and system, the
    // name of the system the shell runs on.
    std::string_view script;
    // The origin whose top-level pages get the bridge.
    std::string_view origin;
    // Whether the page's drag regions need the host's start_dragging (the engine does not move
    // the window by them itself).
    HostDrags host_drags;
};

std::string bridge_script(const BridgeTransport& transport);

} // namespace host
