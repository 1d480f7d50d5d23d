#pragma once
// The bridge's way over chrome.webview: the injected script posts {id, message} (message the
// call's JSON text), the host answers with {id, reply} (reply the core's envelope), and the
// script settles the promise with that id. Events go to the page as {event}.

#include "host/session.h"
#include "webview2_sdk.h"

#include <string>

namespace host::win32 {

// Hands a message from the page, with its sender and its way back, to the launcher's core, which
// answers the app's pages only, and returns. Messages that are not a call with an id get nothing:
// nobody on the app origin waits for them.
HRESULT receive_page_message(Session& session, ICoreWebView2* view,
                             ICoreWebView2WebMessageReceivedEventArgs* message);

// Pushes one event of the core ({"name":…,"payload":…}) to the page.
HRESULT post_event(ICoreWebView2* view, const std::string& event_json);

} // namespace host::win32
