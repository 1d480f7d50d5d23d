#include "shell.h"

#include "dpi_awareness.h"
#include "elevation.h"
#include "failure_box.h"
#include "folder_dialog.h"
#include "host/session.h"
#include "open_uri.h"
#include "os/os.h"
#include "os/system_library_win32.h"
#include "wide_text.h"

#include <objbase.h>
#include <string>

namespace host::win32 {

namespace {

constexpr wchar_t task_class[] = L"ValdoroTasks";
constexpr UINT run_tasks = WM_APP;
constexpr UINT_PTR watchdog_timer = 1;

} // namespace

Win32Shell::Win32Shell(StartEngine start_engine, StartStages stages,
                       MakeTaskbarList make_taskbar_list, ReadAccounts read_accounts)
    : start_engine_(std::move(start_engine)), stages_(std::move(stages)),
      read_accounts_(std::move(read_accounts)),
      taskbar_(std::in_place, std::move(make_taskbar_list)) {
    // Before the first window of the process, the task window included: the awareness is set
    // once, and what was made before keeps the old one.
    become_dpi_aware();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = task_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = task_class;
    RegisterClassExW(&window_class);
    task_window_ = CreateWindowExW(0, task_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   instance, nullptr);
    SetWindowLongPtrW(task_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Shell::~Win32Shell() {
    close_engine();
    window_.reset();
    taskbar_.reset();
    if (task_window_) DestroyWindow(task_window_);
    if (com_ready_) CoUninitialize();
}

void Win32Shell::close_engine() {
    if (window_) window_->set_content(nullptr);
    if (controller_) controller_->Close();
    page_.reset();
    content_.reset();
    controller_.Reset();
    environment_.Reset();
}

LRESULT CALLBACK Win32Shell::task_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, w, l);
    if (message == run_tasks) {
        self->tasks_.run_waiting();
        return 0;
    }
    if (message == WM_TIMER && w == watchdog_timer) {
        // Once: a timer of the system's fires again and again.
        KillTimer(window, watchdog_timer);
        auto task = std::move(self->timer_task_);
        if (task) task();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

void Win32Shell::show_loading(std::optional<std::string_view> text) {
    loading_ = text ? wide(*text) : std::wstring();
    if (window_ && *window_) window_->show_loading(loading_);
}

void Win32Shell::post_to_main(std::function<void()> task) {
    if (tasks_.post(std::move(task))) PostMessageW(task_window_, run_tasks, 0, 0);
}

void Win32Shell::set_timer(std::chrono::milliseconds delay, std::function<void()> task) {
    timer_task_ = std::move(task);
    SetTimer(task_window_, watchdog_timer, static_cast<UINT>(delay.count()), nullptr);
}

void Win32Shell::cancel_timer() {
    KillTimer(task_window_, watchdog_timer);
    timer_task_ = nullptr;
}

Capabilities Win32Shell::capabilities() const {
    return {.work_progress = true,
            .elevated_retry = true,
            .start_failure_box = true,
            .engine_download = !os::win32::is_windows_before_10()};
}

void Win32Shell::run(Session& session) {
    session_ = &session;
    // From the first moment: whatever of the start never answers, the player hears of it.
    session.start().begin(stages_);
    // Elevated as someone else, the launcher would run with a data folder the engine's processes
    // cannot use, and never show its window.
    const auto accounts = read_accounts_();
    if (os::win32::is_elevated_as_another_account(accounts))
        return session.fail(
            StartError{StartFailure::another_account, 0,
                       "started elevated as " + os::win32::account_text(accounts.process) +
                           ", not as the desktop's " + os::win32::account_text(accounts.desktop)});
    // The engine and the folder dialog want a single-threaded apartment on the main thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com))
        return session.fail(StartError{StartFailure::engine_failed, com,
                                       "cannot initialise COM: " + code_text(com)});
    com_ready_ = true;
    auto refused = start_engine_(
        callback<EnvironmentReady>([this](HRESULT result, ICoreWebView2Environment* environment) {
            return environment_ready(result, environment);
        }).Get());
    if (refused) return session.fail(*refused);
    // The window comes at once and says that the launcher is loading while the engine starts,
    // which a cold start makes take many seconds; a refusal at once (no runtime, no loader) gets
    // the message box alone. The web view covers the text once it is there: a view kept hidden
    // until its page has loaded may stay blank when shown.
    window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    if (!*window_)
        return session.fail(StartError{StartFailure::window_failed,
                                       HRESULT_FROM_WIN32(GetLastError()),
                                       "cannot create the window"});
    window_->on_destroy([this] { close_engine(); });
    window_->show_loading(loading_);
    window_->show();
    prompt_owner_ = window_->handle();

    looping_ = true;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    looping_ = false;
}

void Win32Shell::quit() {
    if (window_ && *window_)
        DestroyWindow(window_->handle());
    else if (looping_)
        PostQuitMessage(0);
}

void Win32Shell::emit(const std::string& event_json) {
    if (page_) page_->emit(event_json);
}

void Win32Shell::show_work_progress(const std::optional<WorkProgress>& progress) {
    taskbar_->show(window_ && *window_ ? window_->handle() : nullptr, progress);
}

FolderChoice Win32Shell::choose_folder() {
    return win32::choose_folder(window_ ? window_->handle() : nullptr);
}

Expected<void, std::string> Win32Shell::open_uri(const std::string& uri) {
    return win32::open_uri(uri, window_ ? window_->handle() : nullptr);
}

bool Win32Shell::show_start_failure(const StartFailureBox& box) {
    // Owned by the window, when there is one: the dead page behind it takes no clicks.
    HWND owner = window_ && *window_ ? window_->handle() : nullptr;
    return show_failure_box(owner, wide(box.text),
                            box.button ? std::optional(wide(*box.button)) : std::nullopt);
}

Expected<int, service::Message>
Win32Shell::run_elevated(const std::vector<std::string>& arguments) {
    auto program = os::executable_path();
    if (!program)
        return unexpected("запуск с правами администратора: " + os::error_text(program.error()));
    return win32::run_elevated(*program, arguments, prompt_owner_.load());
}

HRESULT Win32Shell::environment_ready(HRESULT result, ICoreWebView2Environment* environment) {
    // Late, after the watchdog (from inside the failure's message box): nothing opens any more.
    if (session_->status() != exit_closed) return S_OK;
    if (FAILED(result) || !environment) {
        session_->start().fail({start_failure_for(result), result,
                                "the web engine did not start: " + code_text(result)});
        return S_OK;
    }
    // The player closed the window meanwhile.
    if (!window_ || !*window_) return S_OK;
    environment_ = environment;
    session_->start().reached(controller_stage);
    result = environment_->CreateCoreWebView2Controller(
        window_->handle(), callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                               [this](HRESULT made, ICoreWebView2Controller* controller) {
                                   return view_ready(made, controller);
                               })
                               .Get());
    // Refused at once: the same causes as when the handler is told.
    if (FAILED(result))
        session_->start().fail({start_failure_for(result), result,
                                "cannot create the web view: " + code_text(result)});
    return S_OK;
}

HRESULT Win32Shell::view_ready(HRESULT result, ICoreWebView2Controller* controller) {
    // Late: the window has gone meanwhile (the watchdog, or the player).
    if (session_->status() != exit_closed || !*window_) {
        if (controller) controller->Close();
        return S_OK;
    }
    ComPtr<ICoreWebView2> view;
    if (SUCCEEDED(result) && controller) result = controller->get_CoreWebView2(&view);
    if (FAILED(result) || !view) {
        if (SUCCEEDED(result)) result = E_POINTER;
        session_->start().fail({start_failure_for(result), result,
                                "cannot create the web view: " + code_text(result)});
        return S_OK;
    }
    controller_ = controller;
    session_->start().reached(page_stage);
    content_ = std::make_unique<WebViewContent>(controller_);
    window_->set_content(content_.get());
    content_->take_focus();

    auto& start = session_->start();
    page_ = std::make_unique<WebView>(
        environment_, view, *session_,
        PageEvents{
            [&start] { start.page_loaded(); },
            [&start](const StartError& error) { start.fail(error); },
            [this, &start] { start.renderer_gone([this] { return SUCCEEDED(page_->reload()); }); },
            [this] { window_->close(); }});
    result = page_->start();
    if (FAILED(result))
        start.fail({StartFailure::engine_failed, result,
                    "cannot set up the web view: " + code_text(result)});
    return S_OK;
}

} // namespace host::win32
