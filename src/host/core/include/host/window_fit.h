#pragma once
// The window inside the work area of its monitor, whatever the scale: 1040×600 logical pixels at
// 125 % are 1300×750, more than a 1366×768 screen less its taskbar, and at 200 % on a 1080p
// screen 2080×1200. Where the page's size does not fit, the window takes the largest size of the
// page's proportions that does, and the page is zoomed down by as much: never cut.

namespace host {

struct WindowFit {
    int width;
    int height;
    // 1, or less where the page is zoomed down to fit.
    double zoom;
};

// The window for a page of `width`×`height` logical pixels at `scale` on a work area of
// `area_width`×`area_height`; the sizes in the work area's pixels. An area the system does not
// give (zero or less) leaves the page's size as it is.
WindowFit fit_window(int width, int height, double scale, int area_width, int area_height);

} // namespace host
