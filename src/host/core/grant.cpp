#include "host/grant.h"

#include "host/app_origin.h"

#include <algorithm>

namespace host {

bool grant_allows(const Grant& grant, const Caller& caller, std::string_view operation) {
    return caller.window == grant.window && is_on_origin(caller.uri, grant.origin) &&
           std::ranges::find(grant.operations, operation) != grant.operations.end();
}

} // namespace host
