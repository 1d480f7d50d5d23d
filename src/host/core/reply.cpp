#include "host/reply.h"

namespace host {

nlohmann::json envelope(const Reply& reply) {
    auto key = reply.outcome == Reply::Outcome::resolve ? "ok" : "err";
    return nlohmann::json::object({{key, reply.value}});
}

std::string with_page(const std::string& envelope_json, const std::string& page) {
    if (page.empty()) return envelope_json;
    // Every envelope is an object with one member, so the token goes in front of it.
    return R"({"page":)" + nlohmann::json(page).dump() + "," + envelope_json.substr(1);
}

} // namespace host
