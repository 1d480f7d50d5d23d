#include "run.h"

#include "dpi_awareness.h"
#include "engine_loader.h"
#include "environment_options.h"
#include "folder_picker.h"
#include "host/app_config.h"
#include "main_window.h"
#include "page_host.h"
#include "runtime_version.h"
#include "service/package.h"
#include "web_view_content.h"
#include "wide_text.h"

#include <cstdio>
#include <memory>
#include <objbase.h>
#include <optional>
#include <shlobj.h>

namespace host::win32 {

namespace {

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

// Everything that lives while the window does, and the status the program ends with.
class Launcher {
public:
    explicit Launcher(Unattended unattended) : unattended_(unattended) {}

    ~Launcher() {
        if (window_) window_->set_content(nullptr);
        page_.reset();
        if (controller_) controller_->Close();
    }

    int status() const { return status_; }

    // Ends the program once the window is gone: the player first reads why (unless unattended).
    void fail(StartFailure failure, HRESULT code, const std::string& report) {
        if (status_ != 0) return;
        status_ = fail_to_start(failure, code, report, unattended_);
        if (window_ && *window_)
            DestroyWindow(window_->handle());
        else
            PostQuitMessage(0);
    }

    // The window opens only once the engine is there: without one, the player gets the message
    // box alone.
    HRESULT environment_ready(HRESULT result, ICoreWebView2Environment* environment) {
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

private:
    HRESULT view_ready(HRESULT result, ICoreWebView2Controller* controller) {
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

        HWND owner = window_->handle();
        page_ = std::make_unique<PageHost>(
            environment_, view,
            [this, owner](std::string_view message, std::string_view sender) {
                CommandContext context{service::running_launcher_folder(),
                                       [owner] { return choose_folder(owner); }};
                return answer_bridge_message(message, sender, context, *window_);
            },
            [this](const std::string& what, HRESULT code) {
                fail(StartFailure::engine_failed, code, what + ": " + hex(code));
            });
        page_->on_close_requested([this] { window_->close(); });
        result = page_->start();
        if (FAILED(result))
            fail(StartFailure::engine_failed, result, "cannot set up the web view: " + hex(result));
        return S_OK;
    }

    Unattended unattended_;
    int status_ = 0;
    ComPtr<ICoreWebView2Environment> environment_;
    std::unique_ptr<MainWindow> window_;
    ComPtr<ICoreWebView2Controller> controller_;
    std::unique_ptr<WebViewContent> content_;
    std::unique_ptr<PageHost> page_;
};

int serve(Unattended unattended, CreateEnvironment create_environment) {
    auto profile = profile_folder();
    if (!profile)
        return fail_to_start(StartFailure::engine_failed, E_FAIL,
                             "no folder for the web view's data under %LOCALAPPDATA%", unattended);
    Launcher launcher(unattended);
    // No private engine folder: the runtime installed on the system. Without one the loader
    // answers at once and never calls back.
    HRESULT started =
        create_environment(nullptr, profile->c_str(), environment_options().Get(),
                           callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                               [&launcher](HRESULT result, ICoreWebView2Environment* environment) {
                                   return launcher.environment_ready(result, environment);
                               })
                               .Get());
    if (FAILED(started))
        return fail_to_start(start_failure_for(started), started,
                             (started == no_runtime_code ? "the WebView2 runtime is not installed: "
                                                         : "the web engine did not start: ") +
                                 hex(started),
                             unattended);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return launcher.status();
}

} // namespace

int run(Unattended unattended) {
    become_dpi_aware();
    // The engine and the folder dialog want a single-threaded apartment on the main thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com))
        return fail_to_start(StartFailure::engine_failed, com, "cannot initialise COM: " + hex(com),
                             unattended);
    auto loader = load_engine_loader();
    auto runtime = loader ? usable_runtime(*loader) : std::wstring();
    int status =
        !loader    ? fail_to_start(StartFailure::loader_missing, 0, loader.error(), unattended)
        : !runtime ? fail_to_start(runtime.error().failure, runtime.error().code,
                                   runtime.error().report, unattended, runtime.error().version)
                   : serve(unattended, loader->create_environment);
    CoUninitialize();
    return status;
}

} // namespace host::win32
