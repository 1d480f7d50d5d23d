#pragma once
// The application origin: the custom scheme that serves the embedded front end from the asset
// table, everything else 404.

#include <webkit2/webkit2.h>

namespace host::gtk {

// Must happen before the first web view of the context loads anything.
void serve_assets(WebKitWebContext* context);

} // namespace host::gtk
