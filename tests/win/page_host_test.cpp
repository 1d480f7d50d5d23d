// The WebView2 glue against a stand-in engine: an object for each SDK interface the glue calls,
// recording what the glue does and letting the test fire the engine's events. No WebView2
// runtime runs here (nor under Wine), so this is where the glue's own logic is checked.

#include "elevation.h"
#include "environment_options.h"
#include "host/app_config.h"
#include "host/asset_table.h"
#include "os/os.h"
#include "page_host.h"
#include "service/settings.h"
#include "support/recording_shell.h"
#include "support/support.h"
#include "webview2_stubs.h"
#include "wide_text.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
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
VALDORO_UUID_FROM_IID(ICoreWebView2NewWindowRequestedEventArgs)

namespace {

using host::win32::ComObject;
using host::win32::ComPtr;
using host::win32::make_com;
using host::win32::utf8;
using host::win32::wide;
using Json = nlohmann::json;

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

std::string take(LPWSTR text) {
    std::string result = utf8(text);
    CoTaskMemFree(text);
    return result;
}

// ---- the stand-in engine ------------------------------------------------------------------------

class StandInSettings final : public StubICoreWebView2Settings9<ComObject<ICoreWebView2Settings9>> {
public:
    explicit StandInSettings(bool knows_regions) : knows_regions_(knows_regions) {}

    // An older runtime has no Settings9.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_ICoreWebView2Settings9 && !knows_regions_) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        if (iid == IID_ICoreWebView2Settings) {
            *object = static_cast<ICoreWebView2Settings*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) override { return set("scripts", on); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) override {
        return set("web messages", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
        return set("developer tools", on);
    }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override { return set("zoom", on); }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) override {
        return set("host objects", on);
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
    bool knows_regions_;
};

class StandInResponse final
    : public StubICoreWebView2WebResourceResponse<ComObject<ICoreWebView2WebResourceResponse>> {
public:
    int status = 0;
    std::string headers;
    std::optional<std::string> body;
};

class StandInEnvironment final
    : public StubICoreWebView2Environment<ComObject<ICoreWebView2Environment>> {
public:
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        auto made = make_com<StandInResponse>();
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
};

class StandInRequest final
    : public StubICoreWebView2WebResourceRequest<ComObject<ICoreWebView2WebResourceRequest>> {
public:
    explicit StandInRequest(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }

private:
    std::wstring uri_;
};

class StandInResourceRequested final : public StubICoreWebView2WebResourceRequestedEventArgs<
                                           ComObject<ICoreWebView2WebResourceRequestedEventArgs>> {
public:
    explicit StandInResourceRequested(const std::string& uri)
        : request_(make_com<StandInRequest>(wide(uri))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return request_.CopyTo(request);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* answer) override {
        response = static_cast<StandInResponse*>(answer);
        return S_OK;
    }

    ComPtr<StandInResponse> response;

private:
    ComPtr<ICoreWebView2WebResourceRequest> request_;
};

class StandInMessage final : public StubICoreWebView2WebMessageReceivedEventArgs<
                                 ComObject<ICoreWebView2WebMessageReceivedEventArgs>> {
public:
    StandInMessage(std::string source, std::string json)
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

class StandInNavigation final : public StubICoreWebView2NavigationStartingEventArgs<
                                    ComObject<ICoreWebView2NavigationStartingEventArgs>> {
public:
    explicit StandInNavigation(const std::string& uri) : uri_(wide(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancelled = cancel;
        return S_OK;
    }

    BOOL cancelled = FALSE;

private:
    std::wstring uri_;
};

class StandInNewWindow final : public StubICoreWebView2NewWindowRequestedEventArgs<
                                   ComObject<ICoreWebView2NewWindowRequestedEventArgs>> {
public:
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL on) override {
        handled = on;
        return S_OK;
    }
    BOOL handled = FALSE;
};

// A request filter: which URIs, in which contexts, from which sources (none given: the top
// document's only).
using Filter = std::tuple<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
                          std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>>;

// Keeps every handler the glue adds and logs the calls whose order matters.
class StandInView final : public StubICoreWebView2_22<ComObject<ICoreWebView2_22>> {
public:
    StandInView(bool knows_regions, bool knows_sources)
        : settings(make_com<StandInSettings>(knows_regions)), knows_sources_(knows_sources) {}

    // An older runtime has no ICoreWebView2_22.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_ICoreWebView2_22 && !knows_sources_) {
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
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        log.push_back("navigate " + utf8(uri));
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
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        posted.push_back(Json::parse(utf8(json)));
        return S_OK;
    }

#define STAND_IN_EVENT(name, handler_type)                                                         \
    HRESULT STDMETHODCALLTYPE add_##name(handler_type* handler, EventRegistrationToken* token)     \
        override {                                                                                 \
        on_##name = handler;                                                                       \
        token->value = 1;                                                                          \
        return S_OK;                                                                               \
    }                                                                                              \
    ComPtr<handler_type> on_##name;
    STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
    STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
    STAND_IN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
    STAND_IN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
    STAND_IN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
#undef STAND_IN_EVENT

    ComPtr<StandInSettings> settings;
    std::vector<std::string> log;
    std::vector<std::string> scripts;
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> script_added;
    std::vector<Filter> filters;
    std::vector<Json> posted;

private:
    bool knows_sources_;
};

using test::RecordingWindow;

// ---- the glue on the stand-in -------------------------------------------------------------------

class PageHostTest : public testing::Test {
protected:
    void start(bool knows_regions = true, bool knows_sources = true) {
        view_ = make_com<StandInView>(knows_regions, knows_sources);
        launcher_ = std::make_unique<host::Launcher>(shell_, host::Automation::on);
        host_ = std::make_unique<host::win32::PageHost>(
            environment_, view_, *launcher_,
            [this](const std::string& what, HRESULT) { failures_.push_back(what); });
        host_->on_close_requested([this] { window_.done.push_back("close requested"); });
        ASSERT_EQ(host_->start(), S_OK);
    }

    ComPtr<StandInResourceRequested> request(const std::string& uri) {
        auto args = make_com<StandInResourceRequested>(uri);
        EXPECT_EQ(view_->on_WebResourceRequested->Invoke(view_.Get(), args.Get()), S_OK);
        return args;
    }

    // A message from the page, and a turn of the main loop, which serves it: the engine's
    // handler itself only hands it over.
    void post(const std::string& source, const Json& message) {
        auto args = make_com<StandInMessage>(source, message.dump());
        auto answers = view_->posted.size();
        EXPECT_EQ(view_->on_WebMessageReceived->Invoke(view_.Get(), args.Get()), S_OK);
        EXPECT_EQ(view_->posted.size(), answers) << "answered inside the engine's handler";
        shell_.run_posted();
    }

    ComPtr<StandInEnvironment> environment_ = make_com<StandInEnvironment>();
    ComPtr<StandInView> view_;
    test::RecordingShell shell_;
    RecordingWindow& window_ = shell_.window_;
    std::vector<std::string> failures_;
    std::unique_ptr<host::Launcher> launcher_;
    std::unique_ptr<host::win32::PageHost> host_;
};

TEST_F(PageHostTest, LoadsTheStartPageOnlyOnceTheBridgeScriptIsInPlace) {
    start();
    ASSERT_EQ(view_->log, std::vector<std::string>{"add script"});
    ASSERT_TRUE(view_->script_added);
    view_->script_added->Invoke(S_OK, L"1");
    EXPECT_EQ(view_->log, (std::vector<std::string>{
                              "add script", "navigate http://valdoro.localhost/index.html"}));
    EXPECT_TRUE(failures_.empty());
}

TEST_F(PageHostTest, AScriptTheEngineRefusesStopsTheStart) {
    start();
    view_->script_added->Invoke(E_ACCESSDENIED, nullptr);
    EXPECT_EQ(view_->log, std::vector<std::string>{"add script"});
    EXPECT_EQ(failures_, std::vector<std::string>{"cannot load the page"});
}

TEST_F(PageHostTest, SetsTheViewUpForThePage) {
    start();
    EXPECT_EQ(view_->settings->values, (std::map<std::string, BOOL>{{"scripts", TRUE},
                                                                    {"web messages", TRUE},
                                                                    {"developer tools", FALSE},
                                                                    {"zoom", FALSE},
                                                                    {"host objects", FALSE},
                                                                    {"drag regions", TRUE}}));
}

TEST_F(PageHostTest, TheScriptDragsOnlyWhereTheEngineDoesNot) {
    struct Case {
        bool knows_regions;
        const char* host_drags;
    };
    for (Case c :
         {Case{true, "const hostDrags = false;"}, Case{false, "const hostDrags = true;"}}) {
        start(c.knows_regions);
        ASSERT_EQ(view_->scripts.size(), 1u);
        const std::string& script = view_->scripts[0];
        EXPECT_NE(script.find(c.host_drags), std::string::npos) << c.knows_regions;
        EXPECT_NE(script.find("const appOrigin = 'http://valdoro.localhost';"), std::string::npos);
        EXPECT_NE(script.find("window.location.origin !== appOrigin"), std::string::npos);
        EXPECT_NE(script.find("'__VALDORO__'"), std::string::npos);
        EXPECT_EQ(script.find("%APP_ORIGIN%"), std::string::npos);
        EXPECT_EQ(script.find("%HOST_DRAGS%"), std::string::npos);
    }
}

TEST_F(PageHostTest, SeesEveryRequestFromEverySourceTheRuntimeKnows) {
    for (bool knows_sources : {true, false}) {
        start(true, knows_sources);
        std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> sources;
        if (knows_sources) sources = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL;
        EXPECT_EQ(view_->filters,
                  (std::vector<Filter>{{"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, sources}}))
            << "runtime with request source kinds: " << knows_sources;
    }
}

TEST_F(PageHostTest, AnswersTheAppOriginFromTheAssetTableAndNothingElse) {
    start();
    struct Case {
        const char* uri;
        const char* asset; // nullptr: refused with 404
        const char* type;
    };
    const Case cases[] = {
        {"http://valdoro.localhost/index.html", "/index.html", "text/html"},
        {"http://valdoro.localhost/assets/bg.png", "/assets/bg.png", "image/png"},
        {"http://valdoro.localhost/assets/hero.png?v=2#top", "/assets/hero.png", "image/png"},
        {"http://valdoro.localhost/assets/missing.png", nullptr, nullptr},
        {"http://valdoro.localhost/Index.html", nullptr, nullptr},
        {"http://valdoro.localhost/", nullptr, nullptr},
        {"http://valdoro.localhost.other/index.html", nullptr, nullptr},
        {"http://valdoro.localhost:8080/index.html", nullptr, nullptr},
        {"https://valdoro.localhost/index.html", nullptr, nullptr},
        {"valdoro://app/index.html", nullptr, nullptr},
        {"http://other.localhost/index.html", nullptr, nullptr},
        {"https://example.org/index.html", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto args = request(c.uri);
        ASSERT_TRUE(args->response) << c.uri << ": no response";
        const StandInResponse& response = *args->response.Get();
        if (!c.asset) {
            EXPECT_EQ(response.status, 404) << c.uri;
            EXPECT_FALSE(response.body) << c.uri;
            continue;
        }
        EXPECT_EQ(response.status, 200) << c.uri;
        EXPECT_EQ(response.headers, std::string("Content-Type: ") + c.type) << c.uri;
        auto expected = host::decompress(*host::find_asset(c.asset));
        ASSERT_TRUE(response.body && expected) << c.uri;
        EXPECT_EQ(response.body->size(), expected->size()) << c.uri;
        EXPECT_TRUE(*response.body == *expected) << c.uri << ": other bytes";
    }
}

TEST_F(PageHostTest, AnswersEachCallOfTheAppOriginWithItsId) {
    start();
    struct Case {
        const char* call;
        Json reply;
        std::vector<std::string> window_calls;
    };
    const Case cases[] = {
        {R"({"cmd":"window.title","args":{}})", Json{{"ok", "Valdoro"}}, {}},
        {R"({"cmd":"window.inner_size"})", Json{{"ok", {{"width", 1560}, {"height", 900}}}}, {}},
        {R"({"cmd":"window.minimize","args":{}})", Json{{"ok", nullptr}}, {"minimize"}},
        {R"({"cmd":"nope","args":{}})", Json{{"err", "Command nope not found"}}, {}},
    };
    std::uint64_t id = 40;
    for (const Case& c : cases) {
        window_.done.clear();
        view_->posted.clear();
        post("http://valdoro.localhost/index.html", Json{{"id", ++id}, {"message", c.call}});
        ASSERT_EQ(view_->posted.size(), 1u) << c.call;
        EXPECT_EQ(view_->posted[0], (Json{{"id", id}, {"reply", c.reply}})) << c.call;
        EXPECT_EQ(window_.done, c.window_calls) << c.call;
    }
    // Refused by the grant, answered all the same.
    post("http://valdoro.localhost/index.html",
         Json{{"id", 50}, {"message", R"({"cmd":"window.set_size","args":{}})"}});
    ASSERT_EQ(view_->posted.size(), 2u);
    EXPECT_EQ(view_->posted[1]["id"], 50);
    EXPECT_TRUE(view_->posted[1]["reply"].contains("err"));
    EXPECT_TRUE(window_.done.empty());
}

TEST_F(PageHostTest, PushesTheCoresEventsToThePage) {
    start();
    host_->emit(R"({"name":"progress","payload":{"bytesDone":1}})");
    ASSERT_EQ(view_->posted.size(), 1u);
    EXPECT_EQ(view_->posted[0],
              (Json{{"event", {{"name", "progress"}, {"payload", {{"bytesDone", 1}}}}}}));
}

TEST_F(PageHostTest, MessagesFromElsewhereOrWithoutAnIdGetNothing) {
    start();
    const std::pair<std::string, Json> ignored[] = {
        {"https://example.org/", Json{{"id", 1}, {"message", R"({"cmd":"window.close"})"}}},
        {"http://valdoro.localhost.other/index.html",
         Json{{"id", 1}, {"message", R"({"cmd":"window.close"})"}}},
        {"http://valdoro.localhost/index.html", Json{{"message", R"({"cmd":"window.close"})"}}},
        {"http://valdoro.localhost/index.html",
         Json{{"id", -1}, {"message", R"({"cmd":"window.close"})"}}},
        {"http://valdoro.localhost/index.html",
         Json{{"id", "1"}, {"message", R"({"cmd":"window.close"})"}}},
        {"http://valdoro.localhost/index.html",
         Json{{"id", 1}, {"message", {{"cmd", "window.close"}}}}},
        {"http://valdoro.localhost/index.html", Json("window.close")},
    };
    for (const auto& [source, message] : ignored)
        post(source, message);
    EXPECT_TRUE(view_->posted.empty()) << view_->posted.front().dump();
    EXPECT_TRUE(window_.done.empty());
}

TEST_F(PageHostTest, KeepsTheWindowOnTheAppOrigin) {
    start();
    const std::pair<const char*, BOOL> cases[] = {
        {"http://valdoro.localhost/index.html", FALSE},
        {"http://valdoro.localhost/index.html#again", FALSE},
        {"https://example.org/", TRUE},
        {"http://valdoro.localhost.other/index.html", TRUE},
        {"https://valdoro.localhost/index.html", TRUE},
        {"http://localhost/index.html", TRUE},
        {"file:///C:/Windows/win.ini", TRUE},
        {"about:blank", TRUE},
    };
    for (const auto& [uri, cancelled] : cases) {
        auto navigation = make_com<StandInNavigation>(uri);
        view_->on_NavigationStarting->Invoke(view_.Get(), navigation.Get());
        EXPECT_EQ(navigation->cancelled, cancelled) << uri;
    }
    auto popup = make_com<StandInNewWindow>();
    view_->on_NewWindowRequested->Invoke(view_.Get(), popup.Get());
    EXPECT_TRUE(popup->handled) << "a new window was let through";
}

// A play through a second instance with administrator rights, end to end. Wine has no UAC, so
// runas simply starts the program: the real launcher, copied beside a client package, copies it
// into the game folder and ends; this instance then saves the folder and starts the game, once.
TEST_F(PageHostTest, AnElevatedPlayCopiesInTheSecondInstanceAndStartsTheGameHere) {
    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    x.write("launcher/game/samp.dll", "client dll");
    x.write("launcher/game/cleo/mod.cs", "mod");
    x.write("gta/gta_sa.exe", "MZ game");
    x.write("gta/samp.dll", "stock");
    const auto record = x.path("launch.record");
    test::install_game_stub(x.path("gta"), record);
    // The launcher is built beside the tests.
    const auto tests = *os::parent(os::executable_path().value());
    std::filesystem::copy_file(test::fs_path(os::join(tests, "valdoro.exe")),
                               test::fs_path(x.path("launcher/valdoro.exe")));
    // What the second instance left behind when it ended, seen from the worker.
    std::atomic<bool> second_started_game = false, second_saved = false;
    shell_.elevate = [&](const std::vector<std::string>& arguments) {
        auto ended = host::win32::run_elevated(x.path("launcher/valdoro.exe"), arguments, nullptr);
        second_started_game = test::wait_for_launch(record, std::chrono::seconds(2)).has_value();
        second_saved = service::load_game_path().has_value();
        return ended;
    };
    start();
    post("http://valdoro.localhost/index.html",
         Json{{"id", 7},
              {"message",
               Json{{"cmd", "deploy_and_launch_elevated"}, {"args", {{"gameDir", x.path("gta")}}}}
                   .dump()}});
    ASSERT_TRUE(shell_.run_until([&] { return !view_->posted.empty(); }, std::chrono::seconds(90)));
    EXPECT_EQ(view_->posted.back(), (Json{{"id", 7}, {"reply", {{"ok", nullptr}}}}));
    ASSERT_EQ(shell_.elevated_runs.size(), 1u);
    EXPECT_EQ(shell_.elevated_runs[0][0], "--elevated-deploy");
    EXPECT_EQ(shell_.elevated_runs[0][1], x.path("gta"));
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
    EXPECT_EQ(x.read("gta/samp.dll.valdoro-backup"), "stock");
    EXPECT_EQ(x.read("gta/cleo/mod.cs"), "mod");
    EXPECT_FALSE(second_started_game) << "the second instance does the file work alone";
    EXPECT_FALSE(second_saved);
    EXPECT_EQ(service::load_game_path(), x.path("gta"));
    auto launched = test::wait_for_launch(record);
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->working_folder, x.path("gta"));
}

// The player declines the system's prompt: the page hears why, and the next call is served.
TEST_F(PageHostTest, ADeclinedPromptIsTheAnswerAndTheWindowGoesOn) {
    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    x.write("gta/gta_sa.exe", "MZ game");
    shell_.elevate = [](const std::vector<std::string>& arguments) {
        return host::win32::run_elevated("valdoro.exe", arguments, nullptr, [](SHELLEXECUTEINFOW*) {
            SetLastError(ERROR_CANCELLED);
            return FALSE;
        });
    };
    start();
    post("http://valdoro.localhost/index.html",
         Json{{"id", 8},
              {"message",
               Json{{"cmd", "deploy_and_launch_elevated"}, {"args", {{"gameDir", x.path("gta")}}}}
                   .dump()}});
    ASSERT_TRUE(shell_.run_until([&] { return !view_->posted.empty(); }));
    EXPECT_EQ(view_->posted.back(),
              (Json{{"id", 8}, {"reply", {{"err", "запуск с правами администратора отменён"}}}}));
    post("http://valdoro.localhost/index.html",
         Json{{"id", 9}, {"message", R"({"cmd":"window.title"})"}});
    EXPECT_EQ(view_->posted.back(), (Json{{"id", 9}, {"reply", {{"ok", "Valdoro"}}}}));
    EXPECT_FALSE(x.exists("config"));
}

TEST_F(PageHostTest, TheScriptsWindowCloseClosesTheWindow) {
    start();
    view_->on_WindowCloseRequested->Invoke(view_.Get(), nullptr);
    EXPECT_EQ(window_.done, std::vector<std::string>{"close requested"});
}

// Whatever the page did, once the host and the engine's objects are let go, every handler the
// glue made is gone too: none holds a reference back to what holds it.
TEST_F(PageHostTest, LeavesNoObjectAliveOnceLetGo) {
    start();
    view_->script_added->Invoke(S_OK, L"1");
    request("http://valdoro.localhost/index.html");
    request("https://example.org/");
    post("http://valdoro.localhost/index.html",
         Json{{"id", 1}, {"message", R"({"cmd":"window.title","args":{}})"}});
    view_->on_NavigationStarting->Invoke(view_.Get(),
                                         make_com<StandInNavigation>("https://example.org/").Get());
    view_->on_NewWindowRequested->Invoke(view_.Get(), make_com<StandInNewWindow>().Get());
    EXPECT_GT(host::win32::live_com_objects(), 0);
    host_.reset();
    view_.Reset();
    environment_.Reset();
    EXPECT_EQ(host::win32::live_com_objects(), 0);
}

// One object behind two interfaces: each gives the other, and both give the same IUnknown,
// which is how COM tells whether two pointers are one object.
class TwoHandlers final : public ComObject<ICoreWebView2WebMessageReceivedEventHandler,
                                           ICoreWebView2WindowCloseRequestedEventHandler> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*,
                                     ICoreWebView2WebMessageReceivedEventArgs*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, IUnknown*) override { return S_OK; }
};

TEST(ComObject, HasOneIdentityAndGoesWithItsLastReference) {
    const long before = host::win32::live_com_objects();
    {
        auto object = make_com<TwoHandlers>();
        EXPECT_EQ(host::win32::live_com_objects(), before + 1);
        ComPtr<ICoreWebView2WebMessageReceivedEventHandler> messages;
        ComPtr<ICoreWebView2WindowCloseRequestedEventHandler> closes;
        ASSERT_EQ(object.As(&messages), S_OK);
        ASSERT_EQ(messages.As(&closes), S_OK);
        ComPtr<IUnknown> via_messages, via_closes;
        ASSERT_EQ(messages.As(&via_messages), S_OK);
        ASSERT_EQ(closes.As(&via_closes), S_OK);
        EXPECT_EQ(via_messages.Get(), via_closes.Get());
        ComPtr<ICoreWebView2Settings> other;
        EXPECT_EQ(object.As(&other), E_NOINTERFACE);
        EXPECT_EQ(other.Get(), nullptr);
    }
    EXPECT_EQ(host::win32::live_com_objects(), before);
}

// The SDK's own options object answers null for a string never set, and so does the launcher's.
TEST(EnvironmentOptions, AreTheEnginesDefaultsWithNoSchemeToRegister) {
    auto options = host::win32::environment_options();
    LPWSTR arguments = reinterpret_cast<LPWSTR>(1), language = reinterpret_cast<LPWSTR>(1);
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&arguments), S_OK);
    ASSERT_EQ(options->get_Language(&language), S_OK);
    EXPECT_EQ(arguments, nullptr);
    EXPECT_EQ(language, nullptr);
    LPWSTR version = nullptr;
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&version), S_OK);
    EXPECT_FALSE(take(version).empty());
    BOOL single_sign_on = TRUE;
    ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on), S_OK);
    EXPECT_FALSE(single_sign_on);

    ComPtr<IUnknown> schemes;
    EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                      reinterpret_cast<void**>(schemes.GetAddressOf())),
              E_NOINTERFACE)
        << "a custom scheme needs runtime 110 and is not used";
}

} // namespace
