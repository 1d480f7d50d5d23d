#pragma once
// The launcher's one window: frameless, fixed at 1040×600 logical pixels (or, where its monitor's
// work area is smaller, the largest size of those proportions inside it, the page zoomed down by
// as much), centred, with the embedded icon. It carries out the window operations the page's
// grant allows.

#include "handles.h"
#include "host/window_fit.h"
#include "host/window_port.h"

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace host::gtk {

class MainWindow final : public WindowPort {
public:
    MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* gtk_window() const { return window_.get(); }

    // Puts the web view over the whole inner area, at the window's zoom, and watches its button
    // presses, which are what a drag started by the page continues.
    void set_content(WebKitWebView* view);
    // `text` over the page's background, covering the view (which takes no clicks meanwhile);
    // nothing: the view. Shown again after show().
    void show_loading(const std::optional<std::string>& text);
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
    // Over the view while the page loads: the page's background with a line of text.
    GtkWidget* cover_ = nullptr;
    GtkWidget* cover_text_ = nullptr;
    Press press_;
    // The size the window takes, in logical pixels, and the page's zoom with it.
    WindowFit fit_;
};

} // namespace host::gtk
