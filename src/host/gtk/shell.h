#pragma once
// The launcher's shell on GTK 3 + WebKitGTK: one window with one web view, the page served from
// the app's own scheme, the bridge's native end, the main loop.

#include "handles.h"
#include "host/main_thread_tasks.h"
#include "host/shell.h"
#include "main_window.h"
#include "origin.h"

#include <memory>
#include <webkit2/webkit2.h>

namespace host::gtk {

class GtkShell final : public Shell {
public:
    GtkShell() = default;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void run(Session& session) override;
    void quit() override;
    std::string_view app_origin() const override { return gtk::app_origin; }
    WindowPort& window() override { return *window_; }
    void emit(const std::string& event_json) override;
    // GTK 3 shows no program's progress outside its window: the page's bar is all.
    void show_work_progress(const std::optional<WorkProgress>&) override {}
    void post_to_main(std::function<void()> task) override;
    FolderChoice choose_folder() override;
    // The standard error line is all: a GTK desktop shows none of a program's start-up output.
    void show_start_failure(const std::string&) override {}
    // A game folder of another user's is the player's to put right: the page offers no retry.
    Expected<int, std::string> run_elevated(const std::vector<std::string>&) override {
        return unexpected(std::string("повтор с правами администратора есть только в Windows"));
    }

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
    bool page_loaded_ = false;
};

} // namespace host::gtk
