#pragma once
// The web view's side of the launcher: what the engine may show and the page may do. It sets the
// view up, answers the app origin's requests from the embedded asset table, refuses every other
// request and navigation, injects the bridge script and carries the page's calls to the core's
// queue and their answers back.

#include "com_object.h"
#include "host/launcher.h"

#include <functional>
#include <memory>
#include <string>

namespace host::win32 {

class PageHost {
public:
    // Told when the engine stops the page (its process gone) or the start failed on the way.
    using Failed = std::function<void(const std::string& what, HRESULT code)>;

    PageHost(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2> view,
             Launcher& launcher, Failed failed);
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // Sets the view up and loads the start page once the bridge script is in place. Whether the
    // engine itself moves the window by the page's drag regions (newer runtimes) decides whether
    // the script asks the host to.
    HRESULT start();

    // A window close asked for by the page's script (window.close()).
    void on_close_requested(std::function<void()> close) { close_ = std::move(close); }

    // An event of the core for the page's listeners.
    void emit(const std::string& event_json);

private:
    HRESULT configure_settings(bool& engine_drags);
    HRESULT serve_assets();
    HRESULT guard_navigation();
    // The page's window.close() and the end of the engine's browser process.
    HRESULT watch_view();
    HRESULT receive_messages();

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2> view_;
    Launcher& launcher_;
    Failed failed_;
    std::function<void()> close_;
};

} // namespace host::win32
