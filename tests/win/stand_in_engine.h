#pragma once
// A stand-in WebView2 engine for the glue's tests: an object for each SDK interface the glue
// calls, recording what the glue does and letting the test fire the engine's events. No WebView2
// runtime runs here (nor under Wine), so this is where the glue's own logic is checked.

#include "com_object.h"
#include "webview2_stubs.h"
#include "wide_text.h"

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

VALDORO_UUID_FROM_IID(ICoreWebView2WebResourceRequestedEventArgs)
VALDORO_UUID_FROM_IID(ICoreWebView2WebResourceRequest)
VALDORO_UUID_FROM_IID(ICoreWebView2WebResourceResponse)
VALDORO_UUID_FROM_IID(ICoreWebView2WebMessageReceivedEventArgs)
VALDORO_UUID_FROM_IID(ICoreWebView2NavigationStartingEventArgs)
VALDORO_UUID_FROM_IID(ICoreWebView2NavigationCompletedEventArgs)
VALDORO_UUID_FROM_IID(ICoreWebView2NewWindowRequestedEventArgs)
VALDORO_UUID_FROM_IID(ICoreWebView2ProcessFailedEventArgs)

namespace stand_in {

using host::win32::ComObject;
using host::win32::ComPtr;
using host::win32::make_com;
using host::win32::utf8;
using host::win32::wide;
using Json = nlohmann::json;

inline HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

// Which of the later interfaces the runtime has (all of them: a current runtime).
struct Runtime {
    bool regions = true;      // Settings9, from 123
    bool sources = true;      // ICoreWebView2_22, from 125
    bool browser_keys = true; // Settings3 and Settings5, from 92 and 93
};

class Settings final : public StubICoreWebView2Settings9<ComObject<ICoreWebView2Settings9>> {
public:
    explicit Settings(Runtime runtime) : runtime_(runtime) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        bool keys = iid == IID_ICoreWebView2Settings3 || iid == IID_ICoreWebView2Settings5;
        bool regions = iid == IID_ICoreWebView2Settings9;
        if ((keys && !runtime_.browser_keys) || (regions && !runtime_.regions)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        if (!keys && !regions && iid != IID_ICoreWebView2Settings)
            return ComObject::QueryInterface(iid, object);
        *object = static_cast<ICoreWebView2Settings9*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) override { return set("scripts", on); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) override {
        return set("web messages", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
        return set("developer tools", on);
    }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override { return set("zoom", on); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
        return set("context menu", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) override {
        return set("host objects", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL on) override {
        return set("browser keys", on);
    }
    HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL on) override {
        return set("pinch zoom", on);
    }
    HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL on) override {
        return set("drag regions", on);
    }

    std::map<std::string, BOOL> values;

private:
    HRESULT set(const std::string& name, BOOL on) {
        values[name] = on;
        return S_OK;
    }
    Runtime runtime_;
};

class Response final
    : public StubICoreWebView2WebResourceResponse<ComObject<ICoreWebView2WebResourceResponse>> {
public:
    int status = 0;
    std::string headers;
    std::optional<std::string> body;
};

class Request final
    : public StubICoreWebView2WebResourceRequest<ComObject<ICoreWebView2WebResourceRequest>> {
public:
    explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }

private:
    std::wstring uri_;
};

class ResourceRequested final : public StubICoreWebView2WebResourceRequestedEventArgs<
                                    ComObject<ICoreWebView2WebResourceRequestedEventArgs>> {
public:
    explicit ResourceRequested(const std::string& uri) : request_(make_com<Request>(wide(uri))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return request_.CopyTo(request);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* answer) override {
        response = static_cast<Response*>(answer);
        return S_OK;
    }

    ComPtr<Response> response;

private:
    ComPtr<ICoreWebView2WebResourceRequest> request_;
};

class Message final : public StubICoreWebView2WebMessageReceivedEventArgs<
                          ComObject<ICoreWebView2WebMessageReceivedEventArgs>> {
public:
    Message(const std::string& source, const std::string& json)
        : source_(wide(source)), json_(wide(json)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return copy_out(source_, source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        return copy_out(json_, json);
    }

private:
    std::wstring source_, json_;
};

class NavigationStarting final : public StubICoreWebView2NavigationStartingEventArgs<
                                     ComObject<ICoreWebView2NavigationStartingEventArgs>> {
public:
    explicit NavigationStarting(const std::string& uri, UINT64 id = 0) : uri_(wide(uri)), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = id_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancelled = cancel;
        return S_OK;
    }

    BOOL cancelled = FALSE;

private:
    std::wstring uri_;
    UINT64 id_;
};

// How a navigation ended: loaded, or the engine's error status.
class NavigationCompleted final : public StubICoreWebView2NavigationCompletedEventArgs<
                                      ComObject<ICoreWebView2NavigationCompletedEventArgs>> {
public:
    explicit NavigationCompleted(std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error = {},
                                 UINT64 id = 0)
        : error_(error), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = id_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
        *success = !error_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        *status = error_.value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
        return S_OK;
    }

private:
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error_;
    UINT64 id_;
};

class NewWindow final : public StubICoreWebView2NewWindowRequestedEventArgs<
                            ComObject<ICoreWebView2NewWindowRequestedEventArgs>> {
public:
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL on) override {
        handled = on;
        return S_OK;
    }
    BOOL handled = FALSE;
};

class ProcessFailed final : public StubICoreWebView2ProcessFailedEventArgs<
                                ComObject<ICoreWebView2ProcessFailedEventArgs>> {
public:
    explicit ProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// A request filter: which URIs, in which contexts, from which sources (none given: the top
// document's only).
using Filter = std::tuple<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
                          std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>>;

// Keeps every handler the glue adds, until the glue removes it with its token, and logs the
// calls whose order matters.
class View : public StubICoreWebView2_22<ComObject<ICoreWebView2_22>> {
public:
    explicit View(Runtime runtime = {})
        : settings(make_com<Settings>(runtime)), sources_(runtime.sources) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_ICoreWebView2_22 && !sources_) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        if (iid == IID_ICoreWebView2) {
            *object = static_cast<ICoreWebView2*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
        *out = settings.Get();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
        log.push_back("add script");
        scripts.push_back(utf8(script));
        script_added = done;
        if (asked) asked("add script");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        log.push_back("navigate " + utf8(uri));
        if (asked) asked("navigate");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        filters.push_back({utf8(uri), context, std::nullopt});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
        filters.push_back({utf8(uri), context, sources});
        return S_OK;
    }
    // The engine's objects belong to the thread that made them, as a real engine's do.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        if (GetCurrentThreadId() != thread_) return RPC_E_WRONG_THREAD;
        posted.push_back(Json::parse(utf8(json)));
        return S_OK;
    }

// A handler type in a parameter's declaration takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define STAND_IN_EVENT(name, handler_type)                                                         \
    HRESULT STDMETHODCALLTYPE add_##name(handler_type* handler, EventRegistrationToken* token)     \
        override {                                                                                 \
        on_##name = handler;                                                                       \
        token->value = name##_token = ++tokens_given_;                                             \
        return S_OK;                                                                               \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {               \
        if (token.value != name##_token || !on_##name) return E_INVALIDARG;                        \
        log.push_back("remove " #name);                                                            \
        on_##name.Reset();                                                                         \
        return S_OK;                                                                               \
    }                                                                                              \
    ComPtr<handler_type> on_##name;                                                                \
    std::int64_t name##_token = 0;
    STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
    STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    STAND_IN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
    STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
    STAND_IN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
    STAND_IN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
    STAND_IN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
#undef STAND_IN_EVENT
    // NOLINTEND(bugprone-macro-parentheses)

    // Handlers the glue has added and not removed.
    int handlers() const {
        return bool(on_WebResourceRequested) + bool(on_NavigationStarting) +
               bool(on_NavigationCompleted) + bool(on_NewWindowRequested) +
               bool(on_WebMessageReceived) + bool(on_WindowCloseRequested) + bool(on_ProcessFailed);
    }

    ComPtr<Settings> settings;
    std::vector<std::string> log;
    std::vector<std::string> scripts;
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> script_added;
    std::vector<Filter> filters;
    std::vector<Json> posted;
    // Told of each script added and each navigation, after the glue's call has been logged.
    std::function<void(const std::string& call)> asked;

private:
    bool sources_;
    std::int64_t tokens_given_ = 0;
    DWORD thread_ = GetCurrentThreadId();
};

class Environment final : public StubICoreWebView2Environment<ComObject<ICoreWebView2Environment>> {
public:
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        auto made = make_com<Response>();
        made->status = status;
        made->headers = utf8(headers);
        if (content) {
            made->body.emplace();
            char chunk[65536];
            ULONG read = 0;
            while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0)
                made->body->append(chunk, read);
        }
        *response = made.Detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
        return create_controller ? create_controller(parent, done) : E_NOTIMPL;
    }

    std::function<HRESULT(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*)>
        create_controller;
};

// The view in its window: the glue sizes it, shows and hides it and closes it at the end.
class Controller final : public StubICoreWebView2Controller<ComObject<ICoreWebView2Controller>> {
public:
    Controller(ComPtr<View> view, HWND parent) : view_(std::move(view)), parent_(parent) {}

    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        return view_.CopyTo(view);
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    // The engine's part ends here: the view's handlers are let go once the host removes them.
    HRESULT STDMETHODCALLTYPE Close() override {
        view_->log.push_back(IsWindow(parent_) ? "close in the window" : "close without a window");
        closed_ = true;
        return S_OK;
    }

private:
    ComPtr<View> view_;
    HWND parent_;
    bool closed_ = false;
};

} // namespace stand_in
