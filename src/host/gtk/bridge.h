#pragma once
// The native end of window.__VALDORO__: injects the bridge script into app-origin pages and hands
// every message it posts, with its way back, to the launcher's core, which answers each exactly
// once.

#include "host/session.h"

#include <webkit2/webkit2.h>

namespace host::gtk {

class Bridge {
public:
    Bridge(WebKitUserContentManager* content, WebKitWebView* view, Session& session);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);

    WebKitUserContentManager* content_;
    WebKitWebView* view_;
    Session& session_;
    gulong handler_ = 0;
};

// The shell's part of the bridge script: bridge_transport.js, embedded when the program is built.
extern const char bridge_transport[];

} // namespace host::gtk
