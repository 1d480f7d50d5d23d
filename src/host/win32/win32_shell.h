#pragma once
// The launcher's shell on Win32 + WebView2: the engine found through the loader beside the
// launcher, one window with one web view, the page served by the host, the bridge's native end,
// the message loop.

#include "com_object.h"
#include "host/main_thread_tasks.h"
#include "host/shell.h"
#include "main_window.h"
#include "page_host.h"
#include "start_failure.h"
#include "web_view_content.h"

#include <atomic>
#include <memory>

namespace host::win32 {

class Win32Shell final : public Shell {
public:
    Win32Shell();
    Win32Shell(const Win32Shell&) = delete;
    Win32Shell& operator=(const Win32Shell&) = delete;
    // The engine goes only here, after the core has answered its last calls through it.
    ~Win32Shell() override;

    void run(Launcher& launcher) override;
    void quit() override;
    WindowPort& window() override { return *window_; }
    void emit(const std::string& event_json) override;
    void post_to_main(std::function<void()> task) override;
    FolderChoice choose_folder() override;
    void show_start_failure(const std::string& player_text) override;
    Expected<int, std::string> run_elevated(const std::vector<std::string>& arguments) override;

private:
    static LRESULT CALLBACK task_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    void fail(StartFailure failure, HRESULT code, const std::string& report,
              std::wstring_view runtime_version = {});
    HRESULT environment_ready(HRESULT result, ICoreWebView2Environment* environment);
    HRESULT view_ready(HRESULT result, ICoreWebView2Controller* controller);

    Launcher* launcher_ = nullptr;
    bool com_ready_ = false;
    MainThreadTasks tasks_;
    // A message-only window: posted tasks reach the main thread through it, also while a modal
    // loop (the folder dialog, a move by the title bar) runs, which would drop thread messages.
    HWND task_window_ = nullptr;
    ComPtr<ICoreWebView2Environment> environment_;
    std::unique_ptr<MainWindow> window_;
    // The window, for the worker thread: the system's consent prompt comes up in front of it.
    std::atomic<HWND> prompt_owner_ = nullptr;
    ComPtr<ICoreWebView2Controller> controller_;
    std::unique_ptr<WebViewContent> content_;
    std::unique_ptr<PageHost> page_;
};

} // namespace host::win32
