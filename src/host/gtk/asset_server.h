#pragma once
// The application origin: the custom scheme on which the engine asks for the page's files,
// answered by the core's rules (page_rules.h).

#include <webkit2/webkit2.h>

namespace host::gtk {

// Must happen before the first web view of the context loads anything.
void serve_assets(WebKitWebContext* context);

} // namespace host::gtk
