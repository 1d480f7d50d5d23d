#include "win32_shell.h"

#include "dpi_awareness.h"
#include "elevation.h"
#include "engine_loader.h"
#include "environment_options.h"
#include "folder_dialog.h"
#include "host/app_config.h"
#include "host/launcher.h"
#include "os/os.h"
#include "runtime_version.h"
#include "wide_text.h"

#include <cstdio>
#include <objbase.h>
#include <optional>
#include <shlobj.h>

namespace host::win32 {

namespace {

constexpr wchar_t task_class[] = L"ValdoroTasks";
constexpr UINT run_tasks = WM_APP;

// The web view's storage and cache: a folder of the user's own under %LOCALAPPDATA%, which the
// user can always write, unlike the launcher's folder.
std::optional<std::wstring> profile_folder() {
    PWSTR local = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local)))
        return std::nullopt;
    std::wstring folder = std::wstring(local) + L"\\" + wide(config::profile_folder);
    CoTaskMemFree(local);
    return folder;
}

std::string hex(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

} // namespace

Win32Shell::Win32Shell() {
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
    if (window_) window_->set_content(nullptr);
    page_.reset();
    if (controller_) controller_->Close();
    controller_.Reset();
    environment_.Reset();
    window_.reset();
    if (task_window_) DestroyWindow(task_window_);
    if (com_ready_) CoUninitialize();
}

LRESULT CALLBACK Win32Shell::task_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != run_tasks || !self) return DefWindowProcW(window, message, w, l);
    self->tasks_.run_waiting();
    return 0;
}

void Win32Shell::post_to_main(std::function<void()> task) {
    if (tasks_.post(std::move(task))) PostMessageW(task_window_, run_tasks, 0, 0);
}

void Win32Shell::run(Launcher& launcher) {
    launcher_ = &launcher;
    become_dpi_aware();
    // The engine and the folder dialog want a single-threaded apartment on the main thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com))
        return fail(StartFailure::engine_failed, com, "cannot initialise COM: " + hex(com));
    com_ready_ = true;
    auto loader = load_engine_loader();
    if (!loader) return fail(StartFailure::loader_missing, 0, loader.error());
    if (auto runtime = usable_runtime(*loader); !runtime)
        return fail(runtime.error().failure, runtime.error().code, runtime.error().report,
                    runtime.error().version);
    auto profile = profile_folder();
    if (!profile)
        return fail(StartFailure::engine_failed, E_FAIL,
                    "no folder for the web view's data under %LOCALAPPDATA%");
    // No private engine folder: the runtime installed on the system. Without one the loader
    // answers at once and never calls back.
    HRESULT started = loader->create_environment(
        nullptr, profile->c_str(), environment_options().Get(),
        callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* environment) {
                return environment_ready(result, environment);
            })
            .Get());
    if (FAILED(started))
        return fail(start_failure_for(started), started,
                    (started == no_runtime_code ? "the WebView2 runtime is not installed: "
                                                : "the web engine did not start: ") +
                        hex(started));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Shell::quit() {
    if (window_ && *window_)
        DestroyWindow(window_->handle());
    else
        PostQuitMessage(0);
}

void Win32Shell::emit(const std::string& event_json) {
    if (page_) page_->emit(event_json);
}

FolderChoice Win32Shell::choose_folder() {
    return win32::choose_folder(window_ ? window_->handle() : nullptr);
}

void Win32Shell::show_start_failure(const std::string& player_text) {
    MessageBoxW(nullptr, wide(player_text).c_str(), wide(config::product_name).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

Expected<int, std::string> Win32Shell::run_elevated(const std::vector<std::string>& arguments) {
    auto program = os::executable_path();
    if (!program)
        return unexpected("запуск с правами администратора: " + os::error_text(program.error()));
    return win32::run_elevated(*program, arguments, prompt_owner_.load());
}

void Win32Shell::fail(StartFailure failure, HRESULT code, const std::string& report,
                      std::wstring_view runtime_version) {
    launcher_->fail(report, utf8(player_text(failure, code, runtime_version)));
}

// The window opens only once the engine is there: without one, the player gets the message box
// alone.
HRESULT Win32Shell::environment_ready(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
        fail(start_failure_for(result), result, "the web engine did not start: " + hex(result));
        return S_OK;
    }
    environment_ = environment;
    window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    if (!*window_) {
        fail(StartFailure::window_failed, HRESULT_FROM_WIN32(GetLastError()),
             "cannot create the window");
        return S_OK;
    }
    window_->show();
    prompt_owner_ = window_->handle();
    result = environment_->CreateCoreWebView2Controller(
        window_->handle(), callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                               [this](HRESULT made, ICoreWebView2Controller* controller) {
                                   return view_ready(made, controller);
                               })
                               .Get());
    if (FAILED(result))
        fail(StartFailure::engine_failed, result, "cannot create the web view: " + hex(result));
    return S_OK;
}

HRESULT Win32Shell::view_ready(HRESULT result, ICoreWebView2Controller* controller) {
    ComPtr<ICoreWebView2> view;
    if (SUCCEEDED(result) && controller) result = controller->get_CoreWebView2(&view);
    if (FAILED(result) || !view) {
        fail(start_failure_for(result), result, "cannot create the web view: " + hex(result));
        return S_OK;
    }
    controller_ = controller;
    content_ = std::make_unique<WebViewContent>(controller_);
    window_->set_content(content_.get());
    content_->take_focus();

    page_ = std::make_unique<PageHost>(
        environment_, view, *launcher_, [this](const std::string& what, HRESULT code) {
            fail(StartFailure::engine_failed, code, what + ": " + hex(code));
        });
    page_->on_close_requested([this] { window_->close(); });
    result = page_->start();
    if (FAILED(result))
        fail(StartFailure::engine_failed, result, "cannot set up the web view: " + hex(result));
    return S_OK;
}

} // namespace host::win32
