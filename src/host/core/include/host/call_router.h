#pragma once
// Everything that reaches the host through the bridge: one message, one reply. A call is either
// one of the host's own operations (checked against the page's grant) or one of the launcher's
// commands; any other name is rejected here, so every call is answered.

#include "expected/expected.h"
#include "host/command_table.h"
#include "host/grant.h"
#include "host/reply.h"
#include "host/window_port.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace host {

struct BridgeCall {
    std::string name;
    // Always an object when the injected script sent it; anything else has no members.
    nlohmann::json args;
};

// The JSON text the injected script posts: {"cmd": name, "args": value}; a missing or null
// `args` is an empty object. A text that is not such a message gives the reason.
Expected<BridgeCall, std::string> read_bridge_message(std::string_view message);

// The page token the injected script sends with each call (a random name it gives the page it
// is put into), for the answer to carry back; empty when the message has none.
std::string page_token(std::string_view message);

// Yes for the host's operations on the page's window (allowed or not), as opposed to commands.
bool is_window_operation(std::string_view name);

// Answers one call from `caller`. Pages outside the app origin have no business on the bridge,
// commands included: their calls are rejected, whatever they ask.
Answer route_call(const BridgeCall& call, const Caller& caller, const Grant& grant,
                  const CommandContext& context, WindowPort& window);

} // namespace host
