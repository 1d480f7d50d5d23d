#pragma once
// The web view that shows the page, and the limits on it: it keeps to the core's navigation rules
// (page_rules.h), does not zoom, and offers no developer tools and no menu entry that reloads,
// navigates or inspects.

#include "host/shell.h"

#include <webkit2/webkit2.h>

namespace host::gtk {

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               Automation automation);

} // namespace host::gtk
