#pragma once
// The web view's side of the launcher: what the engine may show and the page may do. It sets the
// view up, answers the app origin's requests from the embedded asset table, refuses every other
// request and navigation, injects the bridge script, carries the page's calls to the core's
// queue and their answers back, and tells its shell how the page's load and the engine's
// processes fare, for the core's start policy (start_policy.h).

#include "com_object.h"
#include "host/session.h"
#include "host/start_failure.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host::win32 {

// What the web view tells its shell. Each is called from inside an engine handler.
struct PageEvents {
    // The start page has loaded (again, after a reload).
    std::function<void()> loaded;
    // The page cannot be shown: it did not load, or the engine's browser process is gone.
    std::function<void(const StartError& error)> failed;
    // The page's renderer process is gone; the view shows the engine's error page.
    std::function<void()> renderer_gone;
    // The page's script asked to close the window (window.close()).
    std::function<void()> close_requested;
};

class WebView {
public:
    WebView(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2> view,
            Session& session, PageEvents events);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    // Removes every handler it added from the view: they point back here.
    ~WebView();

    // Sets the view up and loads the start page once the bridge script is in place. Whether the
    // engine itself moves the window by the page's drag regions (newer runtimes) decides whether
    // the script asks the host to.
    HRESULT start();

    // An event of the core for the page's listeners.
    void emit(const std::string& event_json);

    // Loads the start page again, as after the renderer's end.
    HRESULT reload() { return load_start_page(); }

private:
    HRESULT configure_settings(bool& engine_drags);
    HRESULT serve_assets();
    HRESULT guard_navigation();
    // The start page's load, the page's window.close() and the engine's processes.
    HRESULT watch_view();
    HRESULT receive_messages();
    HRESULT load_start_page();
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

    using Removal = HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(EventRegistrationToken);
    // Adds a handler that runs `function` by `add` (one of the view's add_… methods); `remove`
    // takes it off again when the host goes.
    template <class Handler, class Function>
    HRESULT add_handler(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Handler*,
                                                                        EventRegistrationToken*),
                        Removal remove, Function function);

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2> view_;
    Session& session_;
    PageEvents events_;
    std::vector<std::pair<Removal, EventRegistrationToken>> handlers_;
    // Between asking for the start page and its load's end.
    bool loading_ = false;
    // The engine's id of the launcher's own load of the start page, once its start was seen: only
    // that load's end counts. After a renderer's end the engine's error page ends a load of its
    // own, which may come while the page is being loaded again.
    std::optional<UINT64> own_navigation_;
    // False once the host is gone: the bridge script's completion, which cannot be taken back
    // like a handler, may still come.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace host::win32
