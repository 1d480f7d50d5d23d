// The Windows shell's web view against the stand-in engine (stand_in_engine.h): what the view is
// set up with, what it serves, where it may go, how the page's calls travel, what the engine's
// events do.

#include "elevation.h"
#include "environment_options.h"
#include "host/app_config.h"
#include "host/asset_table.h"
#include "origin.h"
#include "os/os.h"
#include "service/settings.h"
#include "stand_in_engine.h"
#include "support/page_cases.h"
#include "support/recording_shell.h"
#include "support/support.h"
#include "web_view.h"
#include "wide_text.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using host::win32::ComObject;
using host::win32::ComPtr;
using host::win32::make_com;
using stand_in::Json;
using stand_in::Runtime;
using test::RecordingWindow;

// The causes the page host can give.
std::string cause(host::StartFailure failure) {
    using enum host::StartFailure;
    switch (failure) {
    case engine_failed:
        return "engine failed";
    case page_failed:
        return "page failed";
    case engine_stopped:
        return "engine stopped";
    default:
        return "other cause";
    }
}

std::string take(LPWSTR text) {
    std::string result = host::win32::utf8(text);
    CoTaskMemFree(text);
    return result;
}

class WebViewTest : public testing::Test {
protected:
    void start(Runtime runtime = {}) {
        shell_.origin = host::win32::app_origin;
        view_ = make_com<stand_in::View>(runtime);
        session_ = std::make_unique<host::Session>(shell_, host::Automation::on);
        host_ = std::make_unique<host::win32::WebView>(
            environment_, view_, *session_,
            host::win32::PageEvents{[this] { events_.push_back("shown"); },
                                    [this](const host::StartError& error) {
                                        events_.push_back(cause(error.failure) + ": " +
                                                          error.stderr_line);
                                    },
                                    [this] { events_.push_back("renderer gone"); },
                                    [this] { events_.push_back("close requested"); }});
        ASSERT_EQ(host_->start(), S_OK);
    }

    ComPtr<stand_in::ResourceRequested> request(const std::string& uri) {
        auto args = make_com<stand_in::ResourceRequested>(uri);
        EXPECT_EQ(view_->on_WebResourceRequested->Invoke(view_.Get(), args.Get()), S_OK);
        return args;
    }

    // A message from the page, and a turn of the main loop, which serves it: the engine's
    // handler itself only hands it over.
    void post(const std::string& source, const Json& message) {
        auto args = make_com<stand_in::Message>(source, message.dump());
        auto answers = view_->posted.size();
        EXPECT_EQ(view_->on_WebMessageReceived->Invoke(view_.Get(), args.Get()), S_OK);
        EXPECT_EQ(view_->posted.size(), answers) << "answered inside the engine's handler";
        shell_.run_posted();
    }

    ComPtr<stand_in::Environment> environment_ = make_com<stand_in::Environment>();
    ComPtr<stand_in::View> view_;
    test::RecordingShell shell_;
    RecordingWindow& window_ = shell_.window_;
    // What the host told its shell.
    std::vector<std::string> events_;
    std::unique_ptr<host::Session> session_;
    std::unique_ptr<host::win32::WebView> host_;
};

TEST_F(WebViewTest, LoadsTheStartPageOnlyOnceTheBridgeScriptIsInPlace) {
    start();
    ASSERT_EQ(view_->log, std::vector<std::string>{"add script"});
    ASSERT_TRUE(view_->script_added);
    view_->script_added->Invoke(S_OK, L"1");
    EXPECT_EQ(view_->log, (std::vector<std::string>{
                              "add script", "navigate http://valdoro.localhost/index.html"}));
    EXPECT_TRUE(events_.empty());
}

TEST_F(WebViewTest, AScriptTheEngineRefusesStopsTheStart) {
    start();
    view_->script_added->Invoke(E_ACCESSDENIED, nullptr);
    EXPECT_EQ(view_->log, std::vector<std::string>{"add script"});
    EXPECT_EQ(events_, std::vector<std::string>{"engine failed: cannot load the page: 0x80070005"});
}

// A desktop program's view: no developer tools, zoom, context menu, browser keys or pinch zoom;
// what the oldest runtimes lack is left out, not a failure.
TEST_F(WebViewTest, SetsTheViewUpForThePage) {
    const std::map<std::string, BOOL> always = {
        {"scripts", TRUE}, {"web messages", TRUE},  {"developer tools", FALSE},
        {"zoom", FALSE},   {"context menu", FALSE}, {"host objects", FALSE}};
    auto current = always;
    current.insert({{"browser keys", FALSE}, {"pinch zoom", FALSE}, {"drag regions", TRUE}});
    const std::pair<Runtime, std::map<std::string, BOOL>> cases[] = {
        {Runtime{}, current},
        {Runtime{.regions = false, .sources = false, .browser_keys = false}, always},
    };
    for (const auto& [runtime, values] : cases) {
        start(runtime);
        EXPECT_EQ(view_->settings->values, values) << "browser keys: " << runtime.browser_keys;
    }
}

TEST_F(WebViewTest, TheScriptDragsOnlyWhereTheEngineDoesNot) {
    struct Case {
        bool knows_regions;
        const char* host_drags;
    };
    for (Case c :
         {Case{true, "const hostDrags = false;"}, Case{false, "const hostDrags = true;"}}) {
        start({.regions = c.knows_regions});
        ASSERT_EQ(view_->scripts.size(), 1u);
        const std::string& script = view_->scripts[0];
        EXPECT_NE(script.find(c.host_drags), std::string::npos) << c.knows_regions;
        EXPECT_NE(script.find("const appOrigin = 'http://valdoro.localhost';"), std::string::npos);
        EXPECT_NE(script.find("window.location.origin !== appOrigin"), std::string::npos);
        EXPECT_NE(script.find("'__VALDORO__'"), std::string::npos);
        EXPECT_EQ(script.find("%APP_ORIGIN%"), std::string::npos);
        EXPECT_EQ(script.find("%HOST_DRAGS%"), std::string::npos);
        EXPECT_NE(script.find(R"("elevatedRetry":true)"), std::string::npos)
            << "the page learns of the retry";
    }
}

TEST_F(WebViewTest, SeesEveryRequestFromEverySourceTheRuntimeKnows) {
    for (bool knows_sources : {true, false}) {
        start({.sources = knows_sources});
        std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> sources;
        if (knows_sources) sources = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL;
        EXPECT_EQ(view_->filters, (std::vector<stand_in::Filter>{
                                      {"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, sources}}))
            << "runtime with request source kinds: " << knows_sources;
    }
}

// The core's rules (page_rules_test.cpp) through the engine's types: every request reaches the
// host and gets the answer the rules give, a refusal without a body.
TEST_F(WebViewTest, AnswersTheAppOriginFromTheAssetTableAndNothingElse) {
    start();
    auto cases = test::asset_cases(host::win32::app_origin);
    // The other engine's origin is not the app here.
    cases.push_back({"valdoro://app/index.html", nullptr, nullptr});
    for (const auto& c : cases) {
        auto args = request(c.uri);
        ASSERT_TRUE(args->response) << c.uri << ": no response";
        const stand_in::Response& response = *args->response.Get();
        if (!c.asset) {
            EXPECT_EQ(response.status, 404) << c.uri;
            EXPECT_EQ(response.headers, "Content-Type: text/plain") << c.uri;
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

TEST_F(WebViewTest, AnswersEachCallOfTheAppOriginWithItsId) {
    start();
    struct Case {
        const char* call;
        Json reply;
        std::vector<std::string> window_calls;
    };
    const Case cases[] = {
        {R"({"cmd":"window.title","args":{}})", Json{{"ok", "Valdoro"}}, {}},
        // The page's token goes back with the answer.
        {R"({"cmd":"window.title","args":{},"page":"5be1c0de"})",
         Json{{"page", "5be1c0de"}, {"ok", "Valdoro"}},
         {}},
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

TEST_F(WebViewTest, PushesTheCoresEventsToThePage) {
    start();
    host_->emit(R"({"name":"progress","payload":{"bytesDone":1}})");
    ASSERT_EQ(view_->posted.size(), 1u);
    EXPECT_EQ(view_->posted[0],
              (Json{{"event", {{"name", "progress"}, {"payload", {{"bytesDone", 1}}}}}}));
}

TEST_F(WebViewTest, MessagesFromElsewhereOrWithoutAnIdGetNothing) {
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

TEST_F(WebViewTest, KeepsTheWindowOnTheAppOrigin) {
    start();
    for (const auto& c : test::navigation_cases(host::win32::app_origin)) {
        auto navigation = make_com<stand_in::NavigationStarting>(c.uri);
        view_->on_NavigationStarting->Invoke(view_.Get(), navigation.Get());
        EXPECT_EQ(navigation->cancelled, c.allowed ? FALSE : TRUE) << c.uri;
    }
    auto popup = make_com<stand_in::NewWindow>();
    view_->on_NewWindowRequested->Invoke(view_.Get(), popup.Get());
    EXPECT_TRUE(popup->handled) << "a new window was let through";
}

// A play through a second instance with administrator rights, end to end. Wine has no UAC, so
// runas simply starts the program: the real launcher, copied beside a client package, copies it
// into the game folder and ends; this instance then saves the folder and starts the game, once.
TEST_F(WebViewTest, AnElevatedPlayCopiesInTheSecondInstanceAndStartsTheGameHere) {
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
TEST_F(WebViewTest, ADeclinedPromptIsTheAnswerAndTheWindowGoesOn) {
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

TEST_F(WebViewTest, TheScriptsWindowCloseClosesTheWindow) {
    start();
    view_->on_WindowCloseRequested->Invoke(view_.Get(), nullptr);
    EXPECT_EQ(events_, std::vector<std::string>{"close requested"});
}

// Only the start page's own load ends the start, well or not; navigations the guard refused
// (and those a newer one replaced) are no failure of the page.
TEST_F(WebViewTest, TheStartPagesLoadEndsTheStart) {
    using Completed = stand_in::NavigationCompleted;
    struct Case {
        const char* name;
        std::vector<ComPtr<Completed>> completions;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"loaded", {make_com<Completed>()}, {"shown"}},
        {"not loaded",
         {make_com<Completed>(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED)},
         {"page failed: the page did not load: web error status 9"}},
        {"a refused navigation, then loaded",
         {make_com<Completed>(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED),
          make_com<Completed>()},
         {"shown"}},
        {"loaded, then a later navigation fails",
         {make_com<Completed>(), make_com<Completed>(COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT),
          make_com<Completed>()},
         {"shown"}},
    };
    for (const Case& c : cases) {
        events_.clear();
        start();
        view_->script_added->Invoke(S_OK, L"1");
        for (const auto& completion : c.completions)
            view_->on_NavigationCompleted->Invoke(view_.Get(), completion.Get());
        EXPECT_EQ(events_, c.events) << c.name;
    }
}

// The engine's processes as the start policy hears of them: the renderer's end (which the
// policy answers with a reload, start_policy_test.cpp), the browser process's end, which leaves
// nothing to load; an unresponsive renderer is no end. A reload loads the start page.
TEST_F(WebViewTest, TellsOfTheEnginesProcessesAndReloadsWhenAsked) {
    const std::string start_page = "navigate http://valdoro.localhost/index.html";
    struct Case {
        const char* name;
        COREWEBVIEW2_PROCESS_FAILED_KIND failure;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"renderer",
         COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
         {"shown", "renderer gone"}},
        {"browser process",
         COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
         {"shown", "engine stopped: the web engine stopped unexpectedly"}},
        {"renderer unresponsive",
         COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
         {"shown"}},
    };
    for (const Case& c : cases) {
        events_.clear();
        start();
        view_->script_added->Invoke(S_OK, L"1");
        view_->on_NavigationCompleted->Invoke(view_.Get(),
                                              make_com<stand_in::NavigationCompleted>().Get());
        view_->on_ProcessFailed->Invoke(view_.Get(),
                                        make_com<stand_in::ProcessFailed>(c.failure).Get());
        EXPECT_EQ(std::count(view_->log.begin(), view_->log.end(), start_page), 1)
            << c.name << ": the view reloads only when asked";
        EXPECT_EQ(events_, c.events) << c.name;
    }
    ASSERT_EQ(host_->reload(), S_OK);
    view_->on_NavigationCompleted->Invoke(view_.Get(),
                                          make_com<stand_in::NavigationCompleted>().Get());
    EXPECT_EQ(std::count(view_->log.begin(), view_->log.end(), start_page), 2);
    EXPECT_EQ(events_, (std::vector<std::string>{"shown", "shown"}));
}

// Whatever the page did, once the host and the engine's objects are let go, every handler the
// glue made is gone too: each taken off the view with its own token, and none holding a
// reference back to what holds it.
TEST_F(WebViewTest, LeavesNoObjectAliveOnceLetGo) {
    start();
    view_->script_added->Invoke(S_OK, L"1");
    request("http://valdoro.localhost/index.html");
    request("https://example.org/");
    post("http://valdoro.localhost/index.html",
         Json{{"id", 1}, {"message", R"({"cmd":"window.title","args":{}})"}});
    view_->on_NavigationStarting->Invoke(
        view_.Get(), make_com<stand_in::NavigationStarting>("https://example.org/").Get());
    view_->on_NewWindowRequested->Invoke(view_.Get(), make_com<stand_in::NewWindow>().Get());
    EXPECT_GT(host::win32::live_com_objects(), 0);
    EXPECT_EQ(view_->handlers(), 7);
    host_.reset();
    EXPECT_EQ(view_->handlers(), 0);
    EXPECT_EQ(std::count_if(view_->log.begin(), view_->log.end(),
                            [](const std::string& entry) { return entry.starts_with("remove "); }),
              7);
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
