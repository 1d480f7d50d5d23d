#pragma once
// The web view's controller as the window's content: over the whole inner area, the page's dark
// background until the page paints, hidden while the window is minimised, told when the window
// moves, given the focus with the window.

#include "com_object.h"
#include "main_window.h"

namespace host::win32 {

class WebViewContent final : public WindowContent {
public:
    explicit WebViewContent(ComPtr<ICoreWebView2Controller> controller)
        : controller_(std::move(controller)) {
        // Runtimes before this setting paint white until the page does.
        ComPtr<ICoreWebView2Controller2> colours;
        if (SUCCEEDED(controller_.As(&colours)))
            colours->put_DefaultBackgroundColor(
                {255, GetRValue(background), GetGValue(background), GetBValue(background)});
    }

    void fit(const RECT& inner) override { controller_->put_Bounds(inner); }
    // The page keeps its 1040×600 CSS pixels in a window smaller than that at its scale.
    void set_zoom(double zoom) override { controller_->put_ZoomFactor(zoom); }
    // A hidden view also lets the engine lower its work (timers, painting) while nobody sees it.
    void set_visible(bool visible) override { controller_->put_IsVisible(visible); }
    // Lets pop-ups of the engine (a select's list) open where the page now is.
    void window_moved() override { controller_->NotifyParentWindowPositionChanged(); }
    void take_focus() override {
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }

private:
    ComPtr<ICoreWebView2Controller> controller_;
};

} // namespace host::win32
