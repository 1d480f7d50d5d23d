#pragma once
// The launcher's shell on Win32 + WebView2: the engine found through the loader beside the
// launcher, one window with one web view, the page served by the host, the bridge's native end,
// the message loop. It offers every capability (taskbar progress, the elevated retry, the
// start-failure box) and feeds the core's start policy, whose watchdog runs from the first moment
// until the start page has loaded.

#include "com_object.h"
#include "engine_start.h"
#include "host/main_thread_tasks.h"
#include "host/shell.h"
#include "host/start_policy.h"
#include "main_window.h"
#include "origin.h"
#include "os/accounts_win32.h"
#include "taskbar_progress.h"
#include "web_view.h"
#include "web_view_content.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace host::win32 {

// The start's stages, each watched afresh with its own limit: the engine's environment (the
// loader, the runtime's browser process), the web view's controller, and the start page's load
// (the bridge script first; again for a reload). A warm start takes a second or two in all; cold
// first starts of 10–15 s are common on fast machines, and an old one with a hard disk and an
// antivirus takes longer, most of it before the environment answers: about a minute in all.
inline constexpr std::string_view environment_stage = "the environment";
inline constexpr std::string_view controller_stage = "the controller";
inline constexpr std::string_view page_stage = "the start page";
inline const StartStages start_stages = {{environment_stage, std::chrono::seconds(30)},
                                         {controller_stage, std::chrono::seconds(15)},
                                         {page_stage, std::chrono::seconds(15)}};

// Who the launcher runs as, against who is at the desktop: the system's answer, or a test's.
using ReadAccounts = std::function<os::win32::RunningAccounts()>;

class Win32Shell final : public Shell {
public:
    explicit Win32Shell(StartEngine start_engine = start_installed_engine,
                        StartStages stages = start_stages,
                        MakeTaskbarList make_taskbar_list = system_taskbar_list,
                        ReadAccounts read_accounts = os::win32::running_accounts);
    Win32Shell(const Win32Shell&) = delete;
    Win32Shell& operator=(const Win32Shell&) = delete;
    // The engine goes only here, after the core has answered its last calls through it, unless
    // the window went before.
    ~Win32Shell() override;

    void run(Session& session) override;
    void quit() override;
    std::string_view app_origin() const override { return win32::app_origin; }
    Capabilities capabilities() const override;
    WindowPort& window() override { return *window_; }
    void emit(const std::string& event_json) override;
    void show_work_progress(const std::optional<WorkProgress>& progress) override;
    void show_loading(std::optional<std::string_view> text) override;
    void post_to_main(std::function<void()> task) override;
    void set_timer(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel_timer() override;
    FolderChoice choose_folder() override;
    Expected<void, std::string> open_uri(const std::string& uri) override;
    bool show_start_failure(const StartFailureBox& box) override;
    Expected<int, service::Message>
    run_elevated(const std::vector<std::string>& arguments) override;

private:
    static LRESULT CALLBACK task_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    HRESULT environment_ready(HRESULT result, ICoreWebView2Environment* environment);
    HRESULT view_ready(HRESULT result, ICoreWebView2Controller* controller);
    // The controller closed, the page host's handlers off the view, then the engine's objects
    // let go.
    void close_engine();

    StartEngine start_engine_;
    StartStages stages_;
    ReadAccounts read_accounts_;
    // What the window shows while the start page loads, also before the window is there.
    std::wstring loading_;
    // What the timer runs when it fires.
    std::function<void()> timer_task_;
    Session* session_ = nullptr;
    bool com_ready_ = false;
    bool looping_ = false;
    MainThreadTasks tasks_;
    // A message-only window: posted tasks reach the main thread through it, also while a modal
    // loop (the folder dialog, a move by the title bar) runs, which would drop thread messages;
    // the timer is its own.
    HWND task_window_ = nullptr;
    ComPtr<ICoreWebView2Environment> environment_;
    std::unique_ptr<MainWindow> window_;
    // The window, for the worker thread: the system's consent prompt comes up in front of it.
    std::atomic<HWND> prompt_owner_ = nullptr;
    ComPtr<ICoreWebView2Controller> controller_;
    std::unique_ptr<WebViewContent> content_;
    std::unique_ptr<WebView> page_;
    // Goes before COM does.
    std::optional<TaskbarProgress> taskbar_;
};

} // namespace host::win32
