#include "shell.h"

#include "automation.h"
#include "bridge.h"
#include "fatal_errors.h"
#include "folder_dialog.h"
#include "host/app_config.h"
#include "host/app_origin.h"
#include "host/session.h"
#include "network_guard.h"
#include "web_context.h"
#include "web_view.h"

#include <string>

namespace host::gtk {

void GtkShell::run(Session& session) {
    session_ = &session;
    session.start().begin(start_stages);
    route_fatal_errors();
    // X11 first, also under XWayland: only there does a window get placed in the centre.
    gdk_set_allowed_backends("x11,*");
    g_set_prgname(std::string(config::identifier).c_str());
    g_set_application_name(std::string(config::product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) return session.fail("cannot open a display", "");

    // The scheme is registered inside create_web_context, before any view can load.
    Owned<WebKitWebContext> context(create_web_context());
    Owned<WebKitUserContentManager> content(webkit_user_content_manager_new());
    window_ = std::make_unique<MainWindow>();
    view_ = create_web_view(context.get(), content.get(), session.automation());
    Bridge bridge(content.get(), view_, session);
    if (session.automation() == Automation::on) allow_automation(context.get(), view_);

    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             static_cast<GtkShell*>(self)->session_->start().page_loaded();
                     }),
                     this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect_swapped(view_, "destroy",
                             G_CALLBACK(+[](GtkShell* self) { self->view_ = nullptr; }), this);
    // The view asks to close when its page calls window.close() or WebDriver closes the window:
    // the same way out as the page's close button.
    g_signal_connect_swapped(view_, "close", G_CALLBACK(+[](MainWindow* main) { main->close(); }),
                             window_.get());
    g_signal_connect_swapped(window_->gtk_window(), "destroy",
                             G_CALLBACK(+[](GtkShell* self) { self->quit(); }), this);

    window_->set_content(view_);
    window_->show_loading(loading_);
    window_->show();
    OwnedText rules(g_build_filename(cache_folder().c_str(), "content-rules", nullptr));
    guard_network(content.get(), rules.get(), [view = view_] {
        webkit_web_view_load_uri(view, start_page(gtk::app_origin).c_str());
    });

    looping_ = true;
    gtk_main();
    looping_ = false;
}

void GtkShell::quit() {
    if (!looping_) return;
    looping_ = false;
    gtk_main_quit();
}

void GtkShell::emit(const std::string& event_json) {
    if (!view_) return;
    std::string script = "window.__VALDORO_EVENT__ && window.__VALDORO_EVENT__(" + event_json + ")";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void GtkShell::show_loading(std::optional<std::string_view> text) {
    loading_ = text ? std::optional<std::string>(*text) : std::nullopt;
    if (window_) window_->show_loading(loading_);
}

void GtkShell::post_to_main(std::function<void()> task) {
    if (tasks_.post(std::move(task))) g_idle_add_full(G_PRIORITY_DEFAULT, run_tasks, this, nullptr);
}

void GtkShell::set_timer(std::chrono::milliseconds delay, std::function<void()> task) {
    cancel_timer();
    timer_task_ = std::move(task);
    timer_ = g_timeout_add(
        static_cast<guint>(delay.count()),
        +[](gpointer self) -> gboolean {
            auto& shell = *static_cast<GtkShell*>(self);
            shell.timer_ = 0;
            auto task = std::move(shell.timer_task_);
            task();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkShell::cancel_timer() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    timer_task_ = nullptr;
}

gboolean GtkShell::run_tasks(gpointer self) {
    static_cast<GtkShell*>(self)->tasks_.run_waiting();
    return G_SOURCE_REMOVE;
}

FolderChoice GtkShell::choose_folder() {
    return gtk::choose_folder(window_->gtk_window());
}

// GIO's default handler for the URI's scheme (the desktop's browser for https).
Expected<void, std::string> GtkShell::open_uri(const std::string& uri) {
    GError* error = nullptr;
    if (gtk_show_uri_on_window(window_->gtk_window(), uri.c_str(), GDK_CURRENT_TIME, &error))
        return {};
    std::string reason = error ? error->message : "GIO gave no reason";
    g_clear_error(&error);
    return unexpected(reason);
}

gboolean GtkShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer self) {
    auto& shell = *static_cast<GtkShell*>(self);
    // A load that our own navigation rules stopped is not a failure of the page.
    bool refused = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                   g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    if (!refused)
        shell.session_->start().page_failed(
            {StartFailure::page_failed, error->code,
             std::string("cannot load ") + uri + ": " + error->message});
    return FALSE;
}

// The web process is the page's renderer: without it the window stays blank until the page is
// loaded again, which starts a new one.
void GtkShell::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                         gpointer self) {
    auto& shell = *static_cast<GtkShell*>(self);
    shell.session_->start().renderer_gone([&shell] {
        if (!shell.view_) return false;
        webkit_web_view_load_uri(shell.view_, start_page(gtk::app_origin).c_str());
        return true;
    });
}

} // namespace host::gtk
