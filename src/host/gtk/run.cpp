#include "run.h"

#include "automation.h"
#include "bridge.h"
#include "handles.h"
#include "host/app_config.h"
#include "main_window.h"
#include "network_guard.h"
#include "web_context.h"

#include <string>

namespace host {

namespace {

int exit_status = 0;
bool page_loaded = false;

void stop(const std::string& what) {
    report_failure(what.c_str());
    exit_status = start_up_failure;
    gtk_main_quit();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) page_loaded = true;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    // A load that our own navigation rules stopped is not a failure of the page.
    bool refused = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                   g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    if (!refused && !page_loaded) stop(std::string("cannot load ") + uri + ": " + error->message);
    return FALSE;
}

// Without its web process the window stays blank: there is nothing left to serve.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    stop(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
             ? "the web engine exceeded its memory limit"
             : "the web engine stopped unexpectedly");
}

} // namespace

int run(Automation automation) {
    route_fatal_errors();
    // X11 first, also under XWayland: only there does a window get placed in the centre.
    gdk_set_allowed_backends("x11,*");
    g_set_prgname(std::string(config::identifier).c_str());
    g_set_application_name(std::string(config::product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        report_failure("cannot open a display");
        return start_up_failure;
    }

    // The scheme is registered inside create_web_context, before any view can load.
    Owned<WebKitWebContext> context(create_web_context());
    Owned<WebKitUserContentManager> content(webkit_user_content_manager_new());
    MainWindow window;
    WebKitWebView* view = create_web_view(context.get(), content.get(), automation);
    Bridge bridge(content.get(), view, window);
    if (automation == Automation::on) allow_automation(context.get(), view);

    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     nullptr);
    // The view asks to close when its page calls window.close() or WebDriver closes the window:
    // the same way out as the page's close button.
    g_signal_connect_swapped(view, "close", G_CALLBACK(+[](MainWindow* main) { main->close(); }),
                             &window);
    g_signal_connect(window.gtk_window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    window.set_content(GTK_WIDGET(view));
    window.show();
    OwnedText rules(g_build_filename(cache_folder().c_str(), "content-rules", nullptr));
    guard_network(content.get(), rules.get(), [view] {
        webkit_web_view_load_uri(view, std::string(config::start_page).c_str());
    });

    gtk_main();
    return exit_status;
}

} // namespace host
