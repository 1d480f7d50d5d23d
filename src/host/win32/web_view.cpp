#include "web_view.h"

#include "asset_server.h"
#include "bridge.h"
#include "host/app_origin.h"
#include "host/bridge_script.h"
#include "host/page_rules.h"
#include "origin.h"
#include "wide_text.h"

#include <string>

namespace host::win32 {

namespace {

// Every request the page or anything in it makes comes to the host: the app origin's are
// answered from the asset table, the rest refused, so the launcher never reaches the network.
constexpr wchar_t every_request[] = L"*";

// An exception must not cross back into the engine.
template <class Function> HRESULT guarded(Function&& function) {
    try {
        return function();
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace

// The shell's part of the bridge script: bridge_transport.js, embedded when the program is built.
extern const char bridge_transport[];

WebView::WebView(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2> view,
                 Session& session, PageEvents events)
    : environment_(std::move(environment)), view_(std::move(view)), session_(session),
      events_(std::move(events)) {}

WebView::~WebView() {
    *alive_ = false;
    for (auto [remove, token] : handlers_)
        (view_.Get()->*remove)(token);
}

template <class Handler, class Function>
HRESULT WebView::add_handler(
    HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Handler*, EventRegistrationToken*),
    Removal remove, Function function) {
    EventRegistrationToken token{};
    HRESULT result = (view_.Get()->*add)(
        callback<Handler>([function = std::move(function)](auto* sender, auto* args) {
            return guarded([&] { return function(sender, args); });
        }).Get(),
        &token);
    if (SUCCEEDED(result)) handlers_.emplace_back(remove, token);
    return result;
}

void WebView::emit(const std::string& event_json) {
    post_event(view_.Get(), event_json);
}

HRESULT WebView::start() {
    bool engine_drags = false;
    HRESULT result = configure_settings(engine_drags);
    if (SUCCEEDED(result)) result = serve_assets();
    if (SUCCEEDED(result)) result = guard_navigation();
    if (SUCCEEDED(result)) result = watch_view();
    if (SUCCEEDED(result)) result = receive_messages();
    if (FAILED(result)) return result;
    // The first page loads only once the script is in place, so it has the bridge before its
    // own scripts run.
    auto script =
        session_.bridge_script(bridge_transport, engine_drags ? HostDrags::no : HostDrags::yes);
    return view_->AddScriptToExecuteOnDocumentCreated(
        wide(script).c_str(),
        callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this, alive = alive_](HRESULT added, LPCWSTR) {
                if (!*alive) return S_OK;
                return guarded([&] {
                    HRESULT loaded = FAILED(added) ? added : load_start_page();
                    if (FAILED(loaded))
                        events_.failed({StartFailure::engine_failed, loaded,
                                        "cannot load the page: " + code_text(loaded)});
                    return S_OK;
                });
            })
            .Get());
}

HRESULT WebView::load_start_page() {
    loading_ = true;
    HRESULT result = view_->Navigate(wide(start_page(app_origin)).c_str());
    if (FAILED(result)) loading_ = false;
    return result;
}

HRESULT WebView::configure_settings(bool& engine_drags) {
    ComPtr<ICoreWebView2Settings> settings;
    HRESULT result = view_->get_Settings(&settings);
    if (FAILED(result)) return result;
    // Scripts on; developer tools, zoom (keyboard, wheel) and the browser's context menu (reload,
    // save, print) off; no host objects, since the bridge is messages only.
    for (HRESULT step :
         {settings->put_IsScriptEnabled(TRUE), settings->put_IsWebMessageEnabled(TRUE),
          settings->put_AreDevToolsEnabled(FALSE), settings->put_IsZoomControlEnabled(FALSE),
          settings->put_AreDefaultContextMenusEnabled(FALSE),
          settings->put_AreHostObjectsAllowed(FALSE)})
        if (FAILED(step)) return step;
    // A desktop program has none of the browser's own keys (F5, Ctrl+R, Ctrl+P, Ctrl+F; editing
    // keys stay) nor pinch zoom: runtimes from 92 and 93 let the host turn them off, older ones
    // keep them.
    ComPtr<ICoreWebView2Settings3> keys;
    if (SUCCEEDED(settings.As(&keys))) keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    ComPtr<ICoreWebView2Settings5> pinch;
    if (SUCCEEDED(settings.As(&pinch))) pinch->put_IsPinchZoomEnabled(FALSE);
    // Runtimes that know the page's drag regions (app-region: drag) move the window by them
    // themselves; older ones leave it to the bridge's start_dragging.
    ComPtr<ICoreWebView2Settings9> regions;
    engine_drags = SUCCEEDED(settings.As(&regions)) &&
                   SUCCEEDED(regions->put_IsNonClientRegionSupportEnabled(TRUE));
    return S_OK;
}

HRESULT WebView::serve_assets() {
    // Runtimes without the request source kinds show the host the top document's requests only,
    // not those of frames or workers; the launcher's page has neither.
    ComPtr<ICoreWebView2_22> with_sources;
    HRESULT result = SUCCEEDED(view_.As(&with_sources))
                         ? with_sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
                               every_request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                               COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                         : view_->AddWebResourceRequestedFilter(
                               every_request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(result)) return result;
    return add_handler(&ICoreWebView2::add_WebResourceRequested,
                       &ICoreWebView2::remove_WebResourceRequested,
                       [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* request) {
                           return answer_resource_request(environment_.Get(), request);
                       });
}

HRESULT WebView::guard_navigation() {
    // The core's navigation rules: a navigation that leads away from the app origin is cancelled.
    HRESULT result = add_handler(
        &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* navigation) {
            LPWSTR uri = nullptr;
            HRESULT got = navigation->get_Uri(&uri);
            if (FAILED(got)) return got;
            auto text = taken_text(uri);
            if (navigation_to(text, app_origin) != Navigation::allow)
                return navigation->put_Cancel(TRUE);
            UINT64 id = 0;
            if (loading_ && text == start_page(app_origin) &&
                SUCCEEDED(navigation->get_NavigationId(&id)))
                own_navigation_ = id;
            return S_OK;
        });
    if (FAILED(result)) return result;
    // A new window refused is a request handled with no new view given: it is dropped.
    return add_handler(&ICoreWebView2::add_NewWindowRequested,
                       &ICoreWebView2::remove_NewWindowRequested,
                       [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* request) {
                           return request->put_Handled(new_window == Navigation::refuse);
                       });
}

HRESULT WebView::watch_view() {
    HRESULT result = add_handler(
        &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* navigation) {
            if (!loading_) return S_OK;
            UINT64 id = 0;
            if (own_navigation_ && SUCCEEDED(navigation->get_NavigationId(&id)) &&
                id != *own_navigation_)
                return S_OK;
            BOOL success = FALSE;
            HRESULT got = navigation->get_IsSuccess(&success);
            if (FAILED(got)) return got;
            if (success) {
                loading_ = false;
                events_.loaded();
                return S_OK;
            }
            auto status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
            navigation->get_WebErrorStatus(&status);
            // The guard's refusal of a page elsewhere, or a navigation the next one replaced: the
            // start page's own end is still to come (or the watchdog's).
            if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return S_OK;
            loading_ = false;
            events_.failed({StartFailure::page_failed, status,
                            "the page did not load: web error status " + std::to_string(status)});
            return S_OK;
        });
    if (FAILED(result)) return result;
    result =
        add_handler(&ICoreWebView2::add_WindowCloseRequested,
                    &ICoreWebView2::remove_WindowCloseRequested, [this](ICoreWebView2*, IUnknown*) {
                        events_.close_requested();
                        return S_OK;
                    });
    if (FAILED(result)) return result;
    return add_handler(&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                       [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* failure) {
                           COREWEBVIEW2_PROCESS_FAILED_KIND kind;
                           HRESULT got = failure->get_ProcessFailedKind(&kind);
                           if (SUCCEEDED(got)) process_failed(kind);
                           return got;
                       });
}

void WebView::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // Without its browser process the view is dead: nothing left to serve.
        return events_.failed(
            {StartFailure::engine_stopped, 0, "the web engine stopped unexpectedly"});
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        return events_.renderer_gone();
    default:
        return;
    }
}

HRESULT WebView::receive_messages() {
    return add_handler(&ICoreWebView2::add_WebMessageReceived,
                       &ICoreWebView2::remove_WebMessageReceived,
                       [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* message) {
                           return receive_page_message(session_, view_.Get(), message);
                       });
}

} // namespace host::win32
