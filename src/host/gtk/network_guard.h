#pragma once
// Nothing the page asks for may leave the machine: requests for the network's schemes are
// blocked inside the engine before any connection is made.

#include <functional>
#include <string>
#include <webkit2/webkit2.h>

namespace host::gtk {

// Compiles the blocking rules into `store_folder` (the engine keeps compiled rules on disk),
// adds them to `content`, then calls `ready`. `ready` is called as well when the rules cannot be
// compiled (reported in one line on standard error): the page itself loads nothing from the
// network, so the launcher still starts.
void guard_network(WebKitUserContentManager* content, const std::string& store_folder,
                   std::function<void()> ready);

} // namespace host::gtk
