// valdoro.exe's start, from its first line to the page shown or a message, over the stand-in
// engine (stand_in_engine.h): the real shell (window, watchdog, main loop, core) with an engine
// that fails, or never answers, at each step where a real one can. Each start ends either in a
// page that is used and closed (status 0) or in status 101 with one line on standard error,
// within the watchdog, never in a hang; afterwards no object of the launcher's is alive. Needs a
// display (tests/win/shell.sh).

#include "environment_options.h"
#include "host/session.h"
#include "os/os.h"
#include "os/system_library_win32.h"
#include "shell.h"
#include "stand_in_engine.h"
#include "stand_in_taskbar.h"
#include "support/support.h"

#include <chrono>
#include <commctrl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using host::win32::ComPtr;
using host::win32::make_com;
using stand_in::Json;

// The shell's three stages, each its own limit, shortened: a stage that never answers ends after
// its own.
const host::StartStages stages = {{host::win32::environment_stage, 1500ms},
                                  {host::win32::controller_stage, 1000ms},
                                  {host::win32::page_stage, 1200ms}};
constexpr auto all_stages = 1500ms + 1000ms + 1200ms;

// ---- the engine's handlers, called later from the main loop, as a real engine calls them --------

std::map<UINT_PTR, std::function<void()>>& waiting_tasks() {
    static std::map<UINT_PTR, std::function<void()>> tasks;
    return tasks;
}

void later(std::function<void()> task, UINT delay = 1) {
    UINT_PTR id = SetTimer(nullptr, 0, delay, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto task = waiting_tasks().extract(id);
        if (!task.empty()) task.mapped()();
    });
    waiting_tasks()[id] = std::move(task);
}

// What the engine had still to do when the launcher ended is dropped.
void drop_later_tasks() {
    for (auto& [id, task] : waiting_tasks())
        KillTimer(nullptr, id);
    waiting_tasks().clear();
}

// ---- the stand-in engine's behaviour ------------------------------------------------------------

enum class Step { answers, fails, never };

struct Behaviour {
    bool refused = false;             // the loader answers at once: no runtime
    Step environment = Step::answers; // fails: E_ACCESSDENIED
    Step controller = Step::answers;  // fails: E_FAIL
    Step script = Step::answers;      // the bridge script's completion
    Step navigation = Step::answers;  // fails: the connection aborted
    int renderer_crashes = 0;         // after each load, until none is left
    Step reload = Step::answers;      // the load after a renderer's crash: answers or never
    bool error_page = false;          // the error page's failed end comes before the reload's
    bool slow = false;                // each stage answers late, but within its limit
    bool browser_exits = false;       // after the load
    bool another_account = false;     // elevated as an administrator, not the desktop's player
};

constexpr char page_uri[] = "http://valdoro.localhost/index.html";

class Engine {
public:
    explicit Engine(Behaviour behaviour)
        : behaviour_(behaviour), crashes_left_(behaviour.renderer_crashes) {
        view->asked = [this](const std::string& call) {
            if (call == "add script" && behaviour_.script == Step::answers)
                later([this] { view->script_added->Invoke(S_OK, L"1"); });
            if (call == "navigate") later([this] { load(); }, behaviour_.slow ? 900 : 1);
        };
        environment->create_controller = [this](HWND parent, auto* done) {
            ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
            if (behaviour_.controller == Step::never) {
                held_.push_back(handler);
                return S_OK;
            }
            later(
                [this, parent, handler] {
                    window = parent;
                    if (behaviour_.controller == Step::fails) {
                        handler->Invoke(E_FAIL, nullptr);
                        return;
                    }
                    auto made = make_com<stand_in::Controller>(view, parent);
                    handler->Invoke(S_OK, made.Get());
                },
                behaviour_.slow ? 700 : 1);
            return S_OK;
        };
    }
    ~Engine() {
        // The view's hook points back here.
        view->asked = nullptr;
        environment->create_controller = nullptr;
    }

    // What the loader does with the shell's request: the options object it is given is kept
    // until the engine has answered.
    std::optional<host::StartError> start(host::win32::EnvironmentReady* ready) {
        if (behaviour_.refused)
            return host::StartError{host::StartFailure::runtime_missing,
                                    host::win32::no_runtime_code,
                                    "the WebView2 runtime is not installed: 0x80070002"};
        ComPtr<host::win32::EnvironmentReady> handler(ready);
        ComPtr<ICoreWebView2EnvironmentOptions> options = host::win32::environment_options();
        if (behaviour_.environment == Step::never) {
            held_.push_back(handler);
            held_.push_back(options);
            return std::nullopt;
        }
        later(
            [this, handler, options] {
                if (behaviour_.environment == Step::fails)
                    handler->Invoke(E_ACCESSDENIED, nullptr);
                else
                    handler->Invoke(S_OK, environment.Get());
            },
            behaviour_.slow ? 1100 : 1);
        return std::nullopt;
    }

    ComPtr<stand_in::Environment> environment = make_com<stand_in::Environment>();
    ComPtr<stand_in::View> view = make_com<stand_in::View>();
    // What the page was answered.
    std::vector<int> responses;
    // The launcher's window, which the view was made in.
    HWND window = nullptr;
    // What the page does once it has loaded; unless told, it asks for itself, calls the host once
    // and closes its window.
    std::function<void()> use_page;

private:
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
        if (view->on_ProcessFailed)
            view->on_ProcessFailed->Invoke(view.Get(),
                                           make_com<stand_in::ProcessFailed>(kind).Get());
    }

    void load() {
        if (!view->on_NavigationCompleted) return;
        // Every load but the first follows a renderer's crash, whose error page has a load of
        // its own.
        const bool reload = loads_++ > 0;
        if (reload && behaviour_.error_page)
            view->on_NavigationCompleted->Invoke(
                view.Get(), make_com<stand_in::NavigationCompleted>(
                                COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, 1000)
                                .Get());
        if (reload && behaviour_.reload == Step::never) return;
        const UINT64 id = loads_;
        view->on_NavigationStarting->Invoke(
            view.Get(), make_com<stand_in::NavigationStarting>(page_uri, id).Get());
        if (behaviour_.navigation == Step::fails) {
            view->on_NavigationCompleted->Invoke(
                view.Get(), make_com<stand_in::NavigationCompleted>(
                                COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, id)
                                .Get());
            return;
        }
        view->on_NavigationCompleted->Invoke(
            view.Get(), make_com<stand_in::NavigationCompleted>(std::nullopt, id).Get());
        if (crashes_left_ > 0) {
            --crashes_left_;
            return later(
                [this] { process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED); });
        }
        if (behaviour_.browser_exits)
            return later([this] {
                process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
            });
        later([this] { use_page ? use_page() : use_the_page(); });
    }

    // The page asks for itself and calls the host once; a while later it closes its window.
    void use_the_page() {
        auto request = make_com<stand_in::ResourceRequested>(page_uri);
        view->on_WebResourceRequested->Invoke(view.Get(), request.Get());
        responses.push_back(request->response ? request->response->status : 0);
        Json call = {{"id", 1}, {"message", R"({"cmd":"window.title","page":"5be1c0de"})"}};
        view->on_WebMessageReceived->Invoke(
            view.Get(), make_com<stand_in::Message>(page_uri, call.dump()).Get());
        later(
            [this] {
                if (view->on_WindowCloseRequested)
                    view->on_WindowCloseRequested->Invoke(view.Get(), nullptr);
            },
            300);
    }

    Behaviour behaviour_;
    int crashes_left_;
    int loads_ = 0;
    // Handlers the engine never calls, kept as a real engine keeps them.
    std::vector<ComPtr<IUnknown>> held_;
};

// ---- the starts ---------------------------------------------------------------------------------

// The player at the desktop, and who the launcher runs as, elevated: the same account, or an
// administrator whose credentials the player gave to "Run as administrator". Wine has one account.
host::win32::ReadAccounts accounts_for(const Behaviour& behaviour) {
    return [another = behaviour.another_account] {
        return os::win32::RunningAccounts{
            true, {"PC", another ? "Admin" : "Игрок"}, {"PC", "Игрок"}};
    };
}

struct Start {
    const char* name;
    Behaviour behaviour;
    // The line on standard error, when the start ends in status 101; none: the page was used.
    const char* report;
};

const char* const environment_timed_out =
    "the web engine did not show the page within 1500 ms (at the environment)";
const char* const controller_timed_out =
    "the web engine did not show the page within 1000 ms (at the controller)";
const char* const page_timed_out =
    "the web engine did not show the page within 1200 ms (at the start page)";

const Start starts[] = {
    {"elevated as another account",
     {.another_account = true},
     "started elevated as PC\\Admin, not as the desktop's PC\\Игрок"},
    {"no runtime (the loader refuses at once)",
     {.refused = true},
     "the WebView2 runtime is not installed: 0x80070002"},
    {"data folder not writable",
     {.environment = Step::fails},
     "the web engine did not start: 0x80070005"},
    {"the environment's handler never called", {.environment = Step::never}, environment_timed_out},
    {"the controller fails", {.controller = Step::fails}, "cannot create the web view: 0x80004005"},
    {"the controller's handler never called", {.controller = Step::never}, controller_timed_out},
    {"the script's completion never arrives", {.script = Step::never}, page_timed_out},
    // 2.7 s in all, more than any one limit: each stage is watched afresh.
    {"each stage slow but within its limit", {.slow = true}, nullptr},
    {"the start page fails",
     {.navigation = Step::fails},
     "the page did not load: web error status 9"},
    {"the browser process exits", {.browser_exits = true}, "the web engine stopped unexpectedly"},
    {"the renderer crashes once", {.renderer_crashes = 1}, nullptr},
    {"the page never loads again after the renderer's crash",
     {.renderer_crashes = 1, .reload = Step::never},
     page_timed_out},
    {"the error page's end comes before the reload's",
     {.renderer_crashes = 1, .error_page = true},
     nullptr},
    {"the renderer crashes twice",
     {.renderer_crashes = 2},
     "the page's renderer stopped a second time"},
    {"everything answers", {}, nullptr},
};

class StartUp : public testing::TestWithParam<Start> {};

TEST_P(StartUp, EndsInThePageOrInAMessage) {
    const Start& start = GetParam();
    int status = -1;
    auto began = std::chrono::steady_clock::now();
    std::string standard_error;
    ComPtr<stand_in::View> view;
    std::vector<int> responses;
    {
        Engine engine(start.behaviour);
        view = engine.view;
        testing::internal::CaptureStderr();
        {
            host::win32::Win32Shell shell(
                [&engine](host::win32::EnvironmentReady* ready) { return engine.start(ready); },
                stages, host::win32::system_taskbar_list, accounts_for(start.behaviour));
            const std::vector<std::string> arguments = {"--automation"};
            status = host::run_launcher(shell, arguments);
        }
        standard_error = testing::internal::GetCapturedStderr();
        drop_later_tasks();
        responses = engine.responses;
    }
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took, all_stages + 3s) << "ended late";

    if (start.report) {
        EXPECT_EQ(status, host::exit_start_failure);
        EXPECT_EQ(standard_error, "valdoro: " + std::string(start.report) + "\n");
    } else {
        EXPECT_EQ(status, host::exit_closed);
        EXPECT_EQ(standard_error, "");
        EXPECT_EQ(responses, std::vector<int>{200});
        EXPECT_EQ(view->posted, std::vector<Json>{Json::parse(
                                    R"({"id":1,"reply":{"page":"5be1c0de","ok":"Valdoro"}})")});
    }

    // The engine went the way it must: the controller closed while its window was still there,
    // then every handler taken off the view with its token.
    auto& log = view->log;
    auto closed = std::find(log.begin(), log.end(), "close in the window");
    auto first_removal = std::find_if(log.begin(), log.end(), [](const std::string& entry) {
        return entry.starts_with("remove ");
    });
    EXPECT_EQ(std::count(log.begin(), log.end(), "close without a window"), 0);
    if (first_removal != log.end()) {
        EXPECT_TRUE(closed < first_removal) << "handlers removed before the controller closed";
    }
    EXPECT_EQ(view->handlers(), 0);
    view.Reset();
    EXPECT_EQ(host::win32::live_com_objects(), 0) << "an object of the launcher's is still alive";
}

INSTANTIATE_TEST_SUITE_P(Engine, StartUp, testing::ValuesIn(starts),
                         [](const testing::TestParamInfo<Start>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// ---- long work ----------------------------------------------------------------------------------

// The client package, where the launcher finds it: beside the program (this test), for the
// object's lifetime.
class PackageBesideTheProgram {
public:
    PackageBesideTheProgram() {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "models");
    }
    ~PackageBesideTheProgram() { std::filesystem::remove_all(folder_); }
    void write(const std::string& relative, const std::string& content) const {
        std::ofstream(folder_ / relative, std::ios::binary) << content;
    }

private:
    std::filesystem::path folder_ =
        test::fs_path(*os::parent(os::executable_path().value())) / "game";
};

// A check of the files through the whole shell: the page's call goes to the worker; its progress
// reaches the page and the taskbar button, its answer comes back, each on the window's thread
// (the engine's objects refuse any other); the button's progress goes when the answer comes.
TEST(LongWork, RunsOnTheWorkerAndReportsOnTheWindowsThread) {
    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    PackageBesideTheProgram package;
    const std::string archive(3 << 20, 'a');
    package.write("models/gta3.img", archive);
    package.write("samp.dll", "client dll");
    x.write("gta/gta_sa.exe", "MZ game");
    x.write("gta/models/gta3.img", std::string(archive.size() - 1, 'a') + "b");
    x.write("gta/samp.dll", "client dll");
    const auto total = archive.size() + std::string("client dll").size();

    auto taskbar = make_com<stand_in::Taskbar>();
    const DWORD window_thread = GetCurrentThreadId();
    HWND window = nullptr;
    std::vector<Json> posted;
    int status = -1;
    {
        Engine engine({});
        auto& view = engine.view;
        std::function<void()> close_when_answered = [&] {
            if (!view->posted.empty() && view->posted.back().contains("reply")) {
                window = engine.window;
                view->on_WindowCloseRequested->Invoke(view.Get(), nullptr);
            } else {
                later(close_when_answered, 20);
            }
        };
        engine.use_page = [&] {
            Json call = {{"id", 2},
                         {"message", Json{{"cmd", "verify_and_repair"},
                                          {"args", {{"gameDir", x.path("gta")}}},
                                          {"page", "c0ffee00"}}
                                         .dump()}};
            view->on_WebMessageReceived->Invoke(
                view.Get(), make_com<stand_in::Message>(page_uri, call.dump()).Get());
            close_when_answered();
        };
        host::win32::Win32Shell shell(
            [&engine](host::win32::EnvironmentReady* ready) { return engine.start(ready); }, stages,
            [&] { return ComPtr<ITaskbarList3>(taskbar); });
        const std::vector<std::string> arguments = {"--automation"};
        status = host::run_launcher(shell, arguments);
        drop_later_tasks();
        posted = view->posted;
    }
    EXPECT_EQ(status, host::exit_closed);
    ASSERT_GE(posted.size(), 3u) << "progress at the start and at the end, then the answer";
    const Json& answer = posted.back();
    EXPECT_EQ(answer["id"], 2);
    EXPECT_EQ(answer["reply"]["page"], "c0ffee00");
    EXPECT_EQ(answer["reply"]["ok"]["filesChecked"], 2);
    EXPECT_EQ(answer["reply"]["ok"]["filesRepaired"], 1);
    const Json& last_event = posted[posted.size() - 2];
    EXPECT_EQ(last_event["event"]["name"], "progress");
    EXPECT_EQ(last_event["event"]["payload"]["bytesDone"], total);
    EXPECT_EQ(x.read("gta/models/gta3.img"), archive);

    ASSERT_GE(taskbar->calls.size(), 2u);
    for (const auto& call : taskbar->calls) {
        EXPECT_EQ(call.thread, window_thread) << call.what;
        EXPECT_EQ(call.window, window) << call.what;
    }
    const auto& calls = taskbar->calls;
    EXPECT_EQ(calls[calls.size() - 2].what,
              "value " + std::to_string(total) + "/" + std::to_string(total));
    EXPECT_EQ(calls.back().what, "state " + std::to_string(TBPF_NOPROGRESS));
    taskbar.Reset();
    EXPECT_EQ(host::win32::live_com_objects(), 0) << "an object of the launcher's is still alive";
}

// ---- the failure box ----------------------------------------------------------------------------

// This thread's box that is up, if any: the task dialog's own window.
HWND shown_box() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (IsWindowVisible(window) && std::wstring_view(name) == L"#32770") {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Everything the box shows as text: its controls' texts, one after the other.
std::string box_texts(HWND box) {
    std::wstring texts;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM result) {
            wchar_t text[2048] = {};
            GetWindowTextW(child, text, 2048);
            *reinterpret_cast<std::wstring*>(result) += std::wstring(text) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return host::win32::utf8(texts);
}

struct SeenBox {
    int status = -1;
    HWND owner = nullptr;
    // The launcher's window, if it came.
    HWND window = nullptr;
    std::string texts;
    // Whether the window took clicks while the box was up.
    bool window_enabled = true;
};

// A start over the stand-in engine that behaves as told, without --automation, so that the
// player's box comes; it is read and closed by its close button.
SeenBox start_with_box(const Behaviour& behaviour) {
    SeenBox seen;
    Engine engine(behaviour);
    std::function<void()> look = [&] {
        HWND box = shown_box();
        if (!box) return later(look, 50);
        seen.owner = GetWindow(box, GW_OWNER);
        seen.window = engine.window;
        if (seen.owner) seen.window_enabled = IsWindowEnabled(seen.owner) != FALSE;
        seen.texts = box_texts(box);
        SendMessageW(box, TDM_CLICK_BUTTON, IDCLOSE, 0);
    };
    later(look, 50);
    testing::internal::CaptureStderr();
    {
        host::win32::Win32Shell shell(
            [&engine](host::win32::EnvironmentReady* ready) { return engine.start(ready); }, stages,
            host::win32::system_taskbar_list, accounts_for(behaviour));
        seen.status = host::run_launcher(shell, {});
    }
    testing::internal::GetCapturedStderr();
    drop_later_tasks();
    return seen;
}

// Whether the prefix stands in for Windows 7 or 8.1, where Microsoft offers no runtime.
bool windows_7() {
    return os::win32::is_windows_before_10();
}

// The system tells Windows 7 and 8.1 from later ones as the kernel reports them, which the
// prefix's version setting decides under Wine: VALDORO_EXPECTED_WINDOWS (7 or 10) says which
// tests/win/shell.sh set.
TEST(FailureBox, KnowsTheWindowsItRunsOn) {
    const char* expected = std::getenv("VALDORO_EXPECTED_WINDOWS");
    if (!expected) GTEST_SKIP() << "the prefix's version was left as it was";
    EXPECT_EQ(windows_7(), std::string(expected) == "7");
}

// Once the window is there, a failure is told in a box the window owns: the dead page behind
// it takes no clicks. Advice to get the runtime comes with Microsoft's download page, except on
// Windows 7 and 8.1, where Microsoft offers none.
TEST(FailureBox, IsOwnedByTheWindowAndOffersTheDownloadWhereThereIsOne) {
    const SeenBox seen = start_with_box({.controller = Step::fails});
    EXPECT_EQ(seen.status, host::exit_start_failure);
    ASSERT_NE(seen.window, nullptr) << "the window never came";
    EXPECT_EQ(seen.owner, seen.window);
    EXPECT_FALSE(seen.window_enabled) << "the window behind the box took clicks";
    EXPECT_NE(seen.texts.find("Не удалось запустить Microsoft Edge WebView2 Runtime"),
              std::string::npos)
        << seen.texts;
    EXPECT_EQ(seen.texts.find("Открыть страницу загрузки") != std::string::npos, !windows_7())
        << seen.texts;
}

// Before the window (the runtime missing, another account), the box stands alone; a cause whose
// remedy is not the runtime's offers no download. The texts are the core's, for this Windows.
TEST(FailureBox, BeforeTheWindowStandsAloneWithItsCausesText) {
    struct Case {
        const char* name;
        Behaviour behaviour;
        std::vector<std::string> says;
        bool download;
    };
    const Case cases[] = {
        {"no runtime",
         {.refused = true},
         {windows_7() ? "версии 109" : "вариант Evergreen"},
         !windows_7()},
        {"elevated as another account",
         {.another_account = true},
         {"под другой учётной записью", "без «Запуск от имени администратора»"},
         false},
    };
    for (const Case& c : cases) {
        const SeenBox seen = start_with_box(c.behaviour);
        EXPECT_EQ(seen.status, host::exit_start_failure) << c.name;
        EXPECT_EQ(seen.window, nullptr) << c.name;
        EXPECT_EQ(seen.owner, nullptr) << c.name;
        for (const std::string& part : c.says)
            EXPECT_NE(seen.texts.find(part), std::string::npos) << c.name << ": " << seen.texts;
        EXPECT_EQ(seen.texts.find("Открыть страницу загрузки") != std::string::npos, c.download)
            << c.name << ": " << seen.texts;
    }
}

} // namespace
