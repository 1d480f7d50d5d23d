#pragma once
// The native end of window.__VALDORO__: injects the bridge script into app-origin pages and hands
// every message it posts to the core's call queue, which answers each exactly once.

#include "host/call_queue.h"
#include "main_window.h"

#include <string_view>
#include <webkit2/webkit2.h>

namespace host {

class Bridge {
public:
    Bridge(WebKitUserContentManager* content, WebKitWebView* view, MainWindow& window);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    Reply serve(std::string_view message, std::string_view sender_uri);

    WebKitUserContentManager* content_;
    WebKitWebView* view_;
    MainWindow& window_;
    CallQueue queue_;
    gulong handler_ = 0;
};

// The injected script (core/bridge.js with bridge_transport.js), embedded when the program is
// built.
extern const char bridge_script[];

} // namespace host
