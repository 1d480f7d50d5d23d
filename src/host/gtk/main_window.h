#pragma once
// The launcher's one window: frameless, fixed at 1040×600 logical pixels (or, where its monitor's
// work area is smaller, the largest size of those proportions inside it, the page zoomed down by
// as much), centred, with the embedded icon. It carries out the window operations the page's
// grant allows.

#include "handles.h"
#include "host/window_fit.h"
#include "host/window_port.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace host::gtk {

class MainWindow final : public WindowPort {
public:
    MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* gtk_window() const { return window_.get(); }

    // Puts the web view over the whole inner area and watches its button presses, which are
    // what a drag started by the page continues.
    // The web view, over the whole window, at the window's zoom.
    void set_content(WebKitWebView* view);
    void show();

    void close() override;
    void minimize() override;
    void start_dragging() override;
    Size inner_size() const override;
    Position outer_position() const override;
    double scale_factor() const override;
    std::string title() const override;
    bool is_minimised() const override;

private:
    // The last button press on the page, while its button is still down.
    struct Press {
        bool held = false;
        guint button = 0;
        gdouble x_root = 0;
        gdouble y_root = 0;
        guint32 time = 0;
    };

    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);

    // A reference of our own: the window can be destroyed while calls to it are still running
    // (the folder picker's loop), and its memory must outlive them.
    Owned<GtkWindow> window_;
    Press press_;
    // The size the window takes, in logical pixels, and the page's zoom with it.
    WindowFit fit_;
};

} // namespace host::gtk
