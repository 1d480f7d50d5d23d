#include "host/call_router.h"

#include "host/app_origin.h"

namespace host {

namespace {

using Json = nlohmann::json;

// The host's own operations the bridge knows. Those without a body exist so that the page
// learns they are refused, not that they are missing; the grant never allows them.
struct ShellOperation {
    std::string_view name;
    Json (*body)(WindowPort& window);
};

constexpr ShellOperation shell_operations[] = {
    {"window.close", [](WindowPort& w) { return w.close(), Json(nullptr); }},
    {"window.minimize", [](WindowPort& w) { return w.minimize(), Json(nullptr); }},
    {"window.start_dragging", [](WindowPort& w) { return w.start_dragging(), Json(nullptr); }},
    {"window.inner_size",
     [](WindowPort& w) {
         auto size = w.inner_size();
         return Json{{"width", size.width}, {"height", size.height}};
     }},
    {"window.outer_position",
     [](WindowPort& w) {
         auto position = w.outer_position();
         return Json{{"x", position.x}, {"y", position.y}};
     }},
    {"window.scale_factor", [](WindowPort& w) { return Json(w.scale_factor()); }},
    {"window.title", [](WindowPort& w) { return Json(w.title()); }},
    {"window.set_size", nullptr},
    {"window.set_position", nullptr},
    {"dialog.open", nullptr},
    {"dialog.save", nullptr},
};

Reply not_found(std::string_view name) {
    return Reply::reject("Command " + std::string(name) + " not found");
}

} // namespace

bool is_window_operation(std::string_view name) {
    return name.starts_with("window.");
}

Expected<BridgeCall, std::string> read_bridge_message(std::string_view message) {
    Json parsed;
    try {
        parsed = Json::parse(message);
    } catch (const Json::exception& e) {
        // Not only syntax: a number too large for a double is out_of_range, not parse_error.
        return unexpected("the call is not valid JSON: " + std::string(e.what()));
    }
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string())
        return unexpected(std::string("the call has no command name"));
    BridgeCall call{parsed["cmd"].get<std::string>(), Json::object()};
    if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null())
        call.args = std::move(*args);
    return call;
}

std::string page_token(std::string_view message) {
    auto parsed = Json::parse(message, nullptr, false);
    if (!parsed.is_object()) return {};
    auto page = parsed.find("page");
    return page != parsed.end() && page->is_string() ? page->get<std::string>() : std::string();
}

Answer route_call(const BridgeCall& call, const Caller& caller, const Grant& grant,
                  const CommandContext& context, WindowPort& window) {
    if (!is_on_origin(caller.uri, grant.origin))
        return Reply::reject("calls are accepted only from the application's own pages");
    for (const auto& operation : shell_operations) {
        if (operation.name != call.name) continue;
        if (!grant_allows(grant, caller, operation.name) || !operation.body)
            return Reply::reject(std::string(operation.name) + " is not allowed for window " +
                                 std::string(caller.window));
        return Reply::resolve(operation.body(window));
    }
    if (auto reply = handle_command(call.name, call.args, context)) return std::move(*reply);
    return not_found(call.name);
}

} // namespace host
