#include "host/reply.h"

namespace host {

nlohmann::json envelope(const Reply& reply) {
    auto key = reply.outcome == Reply::Outcome::resolve ? "ok" : "err";
    return nlohmann::json::object({{key, reply.value}});
}

} // namespace host
