#pragma once
// `--automation`: lets WebKitWebDriver drive the real launcher, for the end-to-end tests.

#include <webkit2/webkit2.h>

namespace host::gtk {

// WebDriver sessions get `view` (made with is-controlled-by-automation) as their one window.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

} // namespace host::gtk
