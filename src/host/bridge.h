#pragma once
// The native end of window.__VALDORO__: injects the bridge script into app-origin pages and
// answers every message it posts, one at a time, in the order they arrive.

#include "host/main_window.h"
#include "host/reply.h"

#include <deque>
#include <string>
#include <webkit2/webkit2.h>

namespace host {

class Bridge {
public:
    Bridge(WebKitUserContentManager* content, WebKitWebView* view, MainWindow& window);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

private:
    struct Message {
        std::string text;
        // The page that sent it, as it was when the message arrived.
        std::string sender;
        JSCContext* script;
        WebKitScriptMessageReply* reply;
    };

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    void serve();
    void answer(const Message& message);
    static void send(const Message& message, const Reply& reply);

    WebKitWebView* view_;
    MainWindow& window_;
    std::deque<Message> waiting_;
    bool serving_ = false;
};

// The injected script (bridge.js), embedded when the program is built.
extern const char bridge_script[];

} // namespace host
