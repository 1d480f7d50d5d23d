#pragma once
// The launcher's shell on GTK 3 + WebKitGTK: one window with one web view, the page served from
// the app's own scheme, the bridge's native end, the main loop. It offers none of the optional
// capabilities: GTK 3 shows no program's progress outside its window, a game folder of another
// user's is the player's to put right, and a GTK desktop shows none of a program's start-up
// output, so the standard error line is all.

#include "handles.h"
#include "host/main_thread_tasks.h"
#include "host/shell.h"
#include "host/start_policy.h"
#include "main_window.h"
#include "origin.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace host::gtk {

// The start has one stage, to the page loaded. WebKitGTK starts its processes at once; the length
// leaves room for a slow machine and for the sanitizers' builds.
inline const StartStages start_stages = {{"start", std::chrono::seconds(60)}};

class GtkShell final : public Shell {
public:
    GtkShell() = default;
    ~GtkShell() override { cancel_timer(); }
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void run(Session& session) override;
    void quit() override;
    std::string_view app_origin() const override { return gtk::app_origin; }
    Capabilities capabilities() const override { return {}; }
    WindowPort& window() override { return *window_; }
    void emit(const std::string& event_json) override;
    void show_loading(std::optional<std::string_view> text) override;
    void post_to_main(std::function<void()> task) override;
    void set_timer(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel_timer() override;
    FolderChoice choose_folder() override;
    Expected<void, std::string> open_uri(const std::string& uri) override;

private:
    static gboolean run_tasks(gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);

    Session* session_ = nullptr;
    MainThreadTasks tasks_;
    std::unique_ptr<MainWindow> window_;
    // Ours while the window lives; nothing once the window (which holds it) is gone.
    WebKitWebView* view_ = nullptr;
    bool looping_ = false;
    // What the window shows while the start page loads, also before the window is there.
    std::optional<std::string> loading_;
    guint timer_ = 0;
    std::function<void()> timer_task_;
};

} // namespace host::gtk
