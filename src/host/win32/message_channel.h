#pragma once
// The bridge's way over chrome.webview: the injected script posts {id, message} (message the
// call's JSON text), the host answers with {id, reply} (reply the core's envelope), and the
// script settles the promise with that id.

#include "host/call_queue.h"
#include "webview2_sdk.h"

namespace host::win32 {

// Hands a message from the page to the queue with its way back. Messages from a page outside
// the app origin, and messages that are not a call with an id, get nothing: nobody on the app
// origin waits for them.
HRESULT receive_page_message(CallQueue& queue, ICoreWebView2* view,
                             ICoreWebView2WebMessageReceivedEventArgs* message);

} // namespace host::win32
