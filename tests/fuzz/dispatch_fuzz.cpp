// Any message on the bridge from the launcher's own page: never a crash, and every call that
// reads as a call gets exactly one answer that can travel back as JSON. The world around it is
// empty (no settings base, no package, a dialog that is always cancelled), so nothing is written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/app_config.h"
#include "host/call_router.h"

namespace {

class InertWindow : public host::WindowPort {
public:
    void close() override {}
    void minimize() override {}
    void start_dragging() override {}
    Size inner_size() const override { return {1040, 600}; }
    Position outer_position() const override { return {0, 0}; }
    double scale_factor() const override { return 1.0; }
    std::string title() const override { return "Valdoro"; }
};

bool empty_world = [] {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    ::setenv("VALDORO_WINE", "/bin/false", 1);
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto call = host::read_bridge_message({reinterpret_cast<const char*>(data), size});
    if (!call) return 0;
    InertWindow window;
    const host::CommandContext context{std::nullopt, [] { return std::nullopt; }};
    const host::Caller page{"main", "valdoro://app/index.html"};
    auto reply = host::route_call(*call, page, host::config::page_grant, context, window);
    auto text = host::envelope(reply).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    if (text.empty()) std::abort();
    return 0;
}
