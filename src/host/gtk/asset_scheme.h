#pragma once
// The application origin: the custom scheme that serves the embedded front end.

#include <webkit2/webkit2.h>

namespace host {

// Must happen before the first web view of the context loads anything.
void register_asset_scheme(WebKitWebContext* context);

} // namespace host
