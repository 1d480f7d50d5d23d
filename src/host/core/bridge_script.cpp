#include "host/bridge_script.h"

namespace host {

// core/bridge.js, embedded when the program is built.
extern const char bridge_template[];

namespace {

void put_in(std::string& script, std::string_view marker, std::string_view value) {
    for (auto at = script.find(marker); at != std::string::npos;
         at = script.find(marker, at + value.size()))
        script.replace(at, marker.size(), value);
}

} // namespace

std::string bridge_script(const BridgeTransport& transport) {
    std::string script = bridge_template;
    put_in(script, "    // @transport@\n", transport.script);
    put_in(script, "%APP_ORIGIN%", transport.origin);
    put_in(script, "%HOST_DRAGS%", transport.host_drags == HostDrags::yes ? "true" : "false");
    // Last: nothing of the data is taken for a marker.
    put_in(script, "%STARTUP%", transport.startup_json);
    return script;
}

} // namespace host
