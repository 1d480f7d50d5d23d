#include "main_window.h"

#include "handles.h"
#include "host/app_config.h"
#include "window_icon.h"

#include <cmath>
#include <string>

namespace host::gtk {

namespace {

// The work area of the monitor under the pointer, where GTK centres the window, in logical
// pixels; nothing (zero) when GDK does not say.
GdkRectangle work_area() {
    GdkRectangle area{};
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// WebKitGTK draws the page larger by the font resolution's part above 96 dpi, GDK_DPI_SCALE
// ("Large text") included, which the window's size knows nothing of: the page's zoom takes it
// back, so that only the window's scale (GDK_SCALE, which sizes the window too) enlarges it.
double font_resolution_factor() {
    GdkScreen* screen = gdk_screen_get_default();
    double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
    return resolution > 0 ? resolution / 96.0 : 1.0;
}

} // namespace

MainWindow::MainWindow() : window_(share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))) {
    const GdkRectangle area = work_area();
    // Logical pixels on both sides: GDK_SCALE is in the area's size already.
    fit_ = fit_window(config::window_width, config::window_height, 1.0, area.width, area.height);
    gtk_window_set_title(window_.get(), std::string(config::window_title).c_str());
    gtk_window_set_decorated(window_.get(), FALSE);
    gtk_window_set_default_size(window_.get(), fit_.width, fit_.height);
    gtk_window_set_resizable(window_.get(), FALSE);
    gtk_window_set_position(window_.get(), GTK_WIN_POS_CENTER);

    // The pixels are static data, so the pixbuf needs no function to free them.
    Owned<GdkPixbuf> icon(gdk_pixbuf_new_from_data(window_icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                   window_icon_size, window_icon_size,
                                                   window_icon_size * 4, nullptr, nullptr));
    gtk_window_set_icon(window_.get(), icon.get());

    // A frameless window has no maximise button, but window managers also offer maximising by
    // shortcut and menu; the Motif hints withdraw it (and resizing) there as well.
    g_signal_connect_after(window_.get(), "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                               gdk_window_set_functions(gtk_widget_get_window(widget),
                                                        GdkWMFunction(GDK_FUNC_MOVE |
                                                                      GDK_FUNC_MINIMIZE |
                                                                      GDK_FUNC_CLOSE));
                           }),
                           nullptr);
}

void MainWindow::set_content(WebKitWebView* web_view) {
    auto* view = GTK_WIDGET(web_view);
    // A non-resizable GTK 3 window takes the size its content asks for, not its default size.
    gtk_widget_set_size_request(view, fit_.width, fit_.height);
    webkit_web_view_set_zoom_level(web_view, fit_.zoom / font_resolution_factor());
    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(layers), view);
    gtk_container_add(GTK_CONTAINER(window_.get()), layers);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), this);

    // The page's background and its muted colour, the text at the page's size: an event box, so
    // that a click meant for a page not yet there goes nowhere.
    cover_ = gtk_event_box_new();
    cover_text_ = gtk_label_new(nullptr);
    gtk_container_add(GTK_CONTAINER(cover_), cover_text_);
    gtk_widget_show(cover_text_);
    gtk_widget_set_no_show_all(cover_, TRUE);
    // An event box draws no background of its own, whatever the style says.
    g_signal_connect(cover_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cairo, gpointer) {
                         cairo_set_source_rgb(cairo, 0x0b / 255.0, 0x0c / 255.0, 0x0f / 255.0);
                         cairo_paint(cairo);
                         return FALSE;
                     }),
                     nullptr);
    const std::string css = "label { color: #9aa0a8; font-family: \"Segoe UI\", Roboto, Arial, "
                            "sans-serif; font-size: " +
                            std::to_string(std::lround(16 * fit_.zoom / font_resolution_factor())) +
                            "px; }";
    Owned<GtkCssProvider> style(gtk_css_provider_new());
    gtk_css_provider_load_from_data(style.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(cover_text_),
                                   GTK_STYLE_PROVIDER(style.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_overlay_add_overlay(GTK_OVERLAY(layers), cover_);
    // The window takes its children with it.
    g_signal_connect_swapped(
        cover_, "destroy",
        G_CALLBACK(+[](MainWindow* self) { self->cover_ = self->cover_text_ = nullptr; }), this);
}

void MainWindow::show_loading(const std::optional<std::string>& text) {
    if (!cover_) return;
    if (text) gtk_label_set_text(GTK_LABEL(cover_text_), text->c_str());
    gtk_widget_set_visible(cover_, text.has_value());
}

void MainWindow::show() {
    gtk_widget_show_all(GTK_WIDGET(window_.get()));
    gtk_window_present(window_.get());
}

gboolean MainWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto& press = static_cast<MainWindow*>(self)->press_;
    if (event->type == GDK_BUTTON_RELEASE) {
        if (event->button == press.button) press.held = false;
    } else {
        press = {true, event->button, event->x_root, event->y_root, event->time};
    }
    return FALSE; // the page gets every click as well
}

void MainWindow::close() {
    // Later, from the main loop: the call that asked for it is still being answered, and the
    // web view must not be destroyed under its own signal handler. Each request holds its own
    // reference, so a second one in the same loop turn (the close button pressed during the
    // page's own close) finds a window already destroyed, not freed, and leaves it alone.
    // gtk_window_close is no use here: it defers once more, without a reference.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer window) {
            if (!gtk_widget_in_destruction(GTK_WIDGET(window)))
                gtk_widget_destroy(GTK_WIDGET(window));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(window_.get()), g_object_unref);
}

void MainWindow::minimize() {
    gtk_window_iconify(window_.get());
}

void MainWindow::start_dragging() {
    // The page asks after its own mousedown arrived; if the button was let go meanwhile, the
    // click is over and nothing should follow the pointer.
    if (!press_.held || press_.button != GDK_BUTTON_PRIMARY) return;
    gtk_window_begin_move_drag(window_.get(), static_cast<gint>(press_.button),
                               static_cast<gint>(press_.x_root), static_cast<gint>(press_.y_root),
                               press_.time);
}

WindowPort::Size MainWindow::inner_size() const {
    int width = 0, height = 0;
    gtk_window_get_size(window_.get(), &width, &height);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
    return {width * scale, height * scale};
}

WindowPort::Position MainWindow::outer_position() const {
    int x = 0, y = 0;
    gtk_window_get_position(window_.get(), &x, &y);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
    return {x * scale, y * scale};
}

double MainWindow::scale_factor() const {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
}

std::string MainWindow::title() const {
    const gchar* title = gtk_window_get_title(window_.get());
    return title ? title : "";
}

bool MainWindow::is_minimised() const {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_.get()));
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

} // namespace host::gtk
