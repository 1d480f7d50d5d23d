#pragma once
// The launcher's one window on Windows: frameless, not resizable or maximisable, minimisable,
// 1040×600 logical pixels at the scale of its monitor (or, where the monitor's work area is
// smaller, the largest size of those proportions inside it, the page zoomed down by as much),
// centred on the monitor under the pointer, with the system's shadow. It carries out the window
// operations the page's grant allows.

#include "host/window_port.h"

#include <functional>
#include <string>
#include <windows.h>

namespace host::win32 {

// What fills the window's inner area (the web view).
class WindowContent {
public:
    virtual ~WindowContent() = default;
    // The inner area in physical pixels, whenever it changes.
    virtual void fit(const RECT& inner) = 0;
    // The page's zoom: 1, or less where the window is smaller than the page at its scale.
    virtual void set_zoom(double zoom) = 0;
    // Hidden while the window is minimised, so that nothing is drawn for nobody.
    virtual void set_visible(bool visible) = 0;
    virtual void window_moved() = 0;
    virtual void take_focus() = 0;
};

// The page's own background, shown until the page paints: no white flash at the start.
inline constexpr COLORREF background = RGB(0x0b, 0x0c, 0x0f);

class MainWindow final : public WindowPort {
public:
    // Created hidden; per-monitor DPI awareness must already be set.
    explicit MainWindow(HINSTANCE instance);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() override;

    void set_content(WindowContent* content);
    // What the window says in its middle until the content is there; empty: nothing.
    void show_loading(std::wstring text);
    // Called while the window is being destroyed, before its child windows go: the web view is
    // closed there, while its parent still exists.
    void on_destroy(std::function<void()> destroying) { destroying_ = std::move(destroying); }
    void show();
    void close() override;
    void minimize() override;
    void start_dragging() override;

    HWND handle() const { return window_; }
    // Nothing when the system refused to make the window.
    explicit operator bool() const { return window_ != nullptr; }
    Size inner_size() const override;
    Position outer_position() const override;
    double scale_factor() const override;
    std::string title() const override;
    bool is_minimised() const override;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
    void place_centred();
    // The size and the page's zoom on `monitor` at `dpi`.
    void fit_to(HMONITOR monitor, UINT dpi);
    void keep_shadow();
    void paint_loading();
    // Whether a system command may go on: none maximises, resizes or restores a window that is
    // not minimised.
    bool allows(WPARAM command) const;

    HWND window_ = nullptr;
    WindowContent* content_ = nullptr;
    std::wstring loading_;
    std::function<void()> destroying_;
    // The window's size at its monitor's scale, the only size it takes, and the page's zoom.
    SIZE size_{};
    double zoom_ = 1;
};

// The window's size in physical pixels at `dpi` (96 is a scale of 1).
SIZE window_size_at(UINT dpi);

} // namespace host::win32
