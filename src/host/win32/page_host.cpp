#include "page_host.h"

#include "asset_server.h"
#include "host/app_config.h"
#include "host/app_origin.h"
#include "host/bridge_script.h"
#include "message_channel.h"
#include "wide_text.h"

#include <exception>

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

PageHost::PageHost(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2> view,
                   Launcher& launcher, Failed failed)
    : environment_(std::move(environment)), view_(std::move(view)), launcher_(launcher),
      failed_(std::move(failed)) {}

void PageHost::emit(const std::string& event_json) {
    post_event(view_.Get(), event_json);
}

HRESULT PageHost::start() {
    bool engine_drags = false;
    HRESULT result = configure_settings(engine_drags);
    if (SUCCEEDED(result)) result = serve_assets();
    if (SUCCEEDED(result)) result = guard_navigation();
    if (SUCCEEDED(result)) result = watch_view();
    if (SUCCEEDED(result)) result = receive_messages();
    if (FAILED(result)) return result;
    // The first page loads only once the script is in place, so it has the bridge before its
    // own scripts run.
    auto script = bridge_script(
        {bridge_transport, config::app_origin, engine_drags ? HostDrags::no : HostDrags::yes});
    return view_->AddScriptToExecuteOnDocumentCreated(
        wide(script).c_str(),
        callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this](HRESULT added, LPCWSTR) -> HRESULT {
                HRESULT navigated =
                    FAILED(added) ? added : view_->Navigate(wide(config::start_page).c_str());
                if (FAILED(navigated)) failed_("cannot load the page", navigated);
                return S_OK;
            })
            .Get());
}

HRESULT PageHost::configure_settings(bool& engine_drags) {
    ComPtr<ICoreWebView2Settings> settings;
    HRESULT result = view_->get_Settings(&settings);
    if (FAILED(result)) return result;
    // Scripts on; developer tools and zoom (keyboard, wheel) off; no host objects, since the
    // bridge is messages only.
    for (HRESULT step :
         {settings->put_IsScriptEnabled(TRUE), settings->put_IsWebMessageEnabled(TRUE),
          settings->put_AreDevToolsEnabled(FALSE), settings->put_IsZoomControlEnabled(FALSE),
          settings->put_AreHostObjectsAllowed(FALSE)})
        if (FAILED(step)) return step;
    // Runtimes that know the page's drag regions (app-region: drag) move the window by them
    // themselves; older ones leave it to the bridge's start_dragging.
    ComPtr<ICoreWebView2Settings9> regions;
    engine_drags = SUCCEEDED(settings.As(&regions)) &&
                   SUCCEEDED(regions->put_IsNonClientRegionSupportEnabled(TRUE));
    return S_OK;
}

HRESULT PageHost::serve_assets() {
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
    EventRegistrationToken token;
    return view_->add_WebResourceRequested(
        callback<ICoreWebView2WebResourceRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* request) {
                return guarded(
                    [&] { return answer_resource_request(environment_.Get(), request); });
            })
            .Get(),
        &token);
}

HRESULT PageHost::guard_navigation() {
    EventRegistrationToken token;
    // The window shows the launcher's page and nothing else: a link or a script that leads away
    // from the app origin goes nowhere.
    HRESULT result = view_->add_NavigationStarting(
        callback<ICoreWebView2NavigationStartingEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* navigation) {
                LPWSTR uri = nullptr;
                HRESULT got = navigation->get_Uri(&uri);
                if (FAILED(got)) return got;
                return is_on_origin(taken_text(uri), config::app_origin)
                           ? S_OK
                           : navigation->put_Cancel(TRUE);
            })
            .Get(),
        &token);
    if (FAILED(result)) return result;
    // Nor does it open other windows: handled, with no new view given, the request is dropped.
    return view_->add_NewWindowRequested(
        callback<ICoreWebView2NewWindowRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* request) {
                return request->put_Handled(TRUE);
            })
            .Get(),
        &token);
}

HRESULT PageHost::watch_view() {
    EventRegistrationToken token;
    HRESULT result = view_->add_WindowCloseRequested(
        callback<ICoreWebView2WindowCloseRequestedEventHandler>([this](ICoreWebView2*, IUnknown*) {
            if (close_) close_();
            return S_OK;
        }).Get(),
        &token);
    if (FAILED(result)) return result;
    return view_->add_ProcessFailed(
        callback<ICoreWebView2ProcessFailedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* failure) {
                COREWEBVIEW2_PROCESS_FAILED_KIND kind;
                // Without its browser process the window stays blank: nothing left to serve.
                if (SUCCEEDED(failure->get_ProcessFailedKind(&kind)) &&
                    kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
                    failed_("the web engine stopped unexpectedly", E_FAIL);
                return S_OK;
            })
            .Get(),
        &token);
}

HRESULT PageHost::receive_messages() {
    EventRegistrationToken token;
    return view_->add_WebMessageReceived(
        callback<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* message) {
                return guarded(
                    [&] { return receive_page_message(launcher_, view_.Get(), message); });
            })
            .Get(),
        &token);
}

} // namespace host::win32
