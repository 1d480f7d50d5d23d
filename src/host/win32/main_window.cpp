#include "main_window.h"

#include "dpi_awareness.h"
#include "host/app_config.h"
#include "host/window_fit.h"
#include "os/system_library_win32.h"
#include "resource_ids.h"
#include "wide_text.h"

#include <algorithm>
#include <dwmapi.h>

namespace host::win32 {

namespace {

constexpr wchar_t class_name[] = L"ValdoroWindow";
// A caption style, since the compositor draws its shadow (and the minimise animation) only around
// framed windows, but no frame drawn: WM_NCCALCSIZE gives the whole window to the inner area. No
// sizing frame; the system menu and the minimise box keep minimising from the taskbar and
// closing by Alt+F4 and the taskbar working.
constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD extended_style = WS_EX_APPWINDOW;

HICON load_icon(HINSTANCE instance, int size) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VALDORO_ICON_GROUP), IMAGE_ICON,
                                         size, size, LR_DEFAULTCOLOR));
}

void register_class(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    // The taskbar's and the window switcher's picture: the 32×32 image of the icon group.
    window_class.hIcon = load_icon(instance, 32);
    window_class.hIconSm = load_icon(instance, 16);
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    window_class.hbrBackground = CreateSolidBrush(background);
    window_class.lpszClassName = class_name;
    // A second window in the same process finds the class already there, which is fine.
    RegisterClassExW(&window_class);
}

} // namespace

SIZE window_size_at(UINT dpi) {
    return {MulDiv(config::window_width, static_cast<int>(dpi), 96),
            MulDiv(config::window_height, static_cast<int>(dpi), 96)};
}

MainWindow::MainWindow(HINSTANCE instance) {
    register_class(instance, procedure);
    // Made on the monitor under the pointer, where the player just started the launcher, so that
    // it has that monitor's scale from the start. A pop-up window given CW_USEDEFAULT would
    // always land on the primary monitor.
    POINT pointer{};
    GetCursorPos(&pointer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY), &monitor);
    size_ = window_size_at(96);
    window_ = CreateWindowExW(extended_style, class_name, wide(config::window_title).c_str(), style,
                              monitor.rcWork.left, monitor.rcWork.top, size_.cx, size_.cy, nullptr,
                              nullptr, instance, this);
    if (!window_) return;
    place_centred();
    keep_shadow();
}

MainWindow::~MainWindow() {
    if (window_) DestroyWindow(window_);
}

void MainWindow::set_content(WindowContent* content) {
    content_ = content;
    if (!content_) return;
    content_->set_zoom(zoom_);
    RECT inner;
    GetClientRect(window_, &inner);
    content_->fit(inner);
}

void MainWindow::show() {
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    SetFocus(window_);
}

void MainWindow::fit_to(HMONITOR monitor, UINT dpi) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& work = info.rcWork;
    auto fit = fit_window(config::window_width, config::window_height, dpi / 96.0,
                          work.right - work.left, work.bottom - work.top);
    size_ = fit.zoom < 1 ? SIZE{fit.width, fit.height} : window_size_at(dpi);
    zoom_ = fit.zoom;
    if (content_) content_->set_zoom(zoom_);
}

// On the monitor the window was made on, at that monitor's scale.
void MainWindow::place_centred() {
    HMONITOR on = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    fit_to(on, dpi_of(window_));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(on, &monitor);
    const RECT& work = monitor.rcWork;
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - size_.cx) / 2,
                 work.top + (work.bottom - work.top - size_.cy) / 2, size_.cx, size_.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The frame the caption style asks for is not drawn, and with it goes the shadow; letting the
// compositor draw one pixel of frame into the inner area brings the shadow back. Without the
// compositor (Windows 7's basic theme) there is no shadow to bring back.
void MainWindow::keep_shadow() {
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    using ExtendFrame = HRESULT(WINAPI*)(HWND, const MARGINS*);
    auto set_attribute =
        os::win32::system_function<SetAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
    auto extend_frame =
        os::win32::system_function<ExtendFrame>(L"dwmapi.dll", "DwmExtendFrameIntoClientArea");
    if (!set_attribute || !extend_frame) return;
    DWMNCRENDERINGPOLICY policy = DWMNCRP_ENABLED;
    set_attribute(window_, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
    MARGINS margins{1, 1, 1, 1};
    extend_frame(window_, &margins);
}

void MainWindow::show_loading(std::wstring text) {
    loading_ = std::move(text);
    if (!content_) InvalidateRect(window_, nullptr, TRUE);
}

// Until the web view is there: the page's background with the loading text in the middle, in
// the page's muted colour, at the window's scale.
void MainWindow::paint_loading() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT inner;
    GetClientRect(window_, &inner);
    const int height = static_cast<int>(MulDiv(16, static_cast<int>(dpi_of(window_)), 96) * zoom_);
    HFONT font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x9a, 0xa0, 0xa8));
    DrawTextW(dc, loading_.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(window_, &paint);
}

bool MainWindow::allows(WPARAM command) const {
    // The low four bits carry where the command came from (a caption's double click adds
    // HTCAPTION).
    switch (command & 0xFFF0) {
    case SC_MAXIMIZE:
    case SC_SIZE:
        return false;
    case SC_RESTORE:
        // Restoring a window that is not minimised is what a title bar's double click asks of a
        // maximised one.
        return IsIconic(window_) != FALSE;
    default:
        return true;
    }
}

void MainWindow::close() {
    // Posted: the call that asked for it is still being answered.
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::minimize() {
    ShowWindow(window_, SW_MINIMIZE);
}

void MainWindow::start_dragging() {
    // The page asks after its own mousedown arrived; if the button was let go meanwhile, the
    // click is over and nothing should follow the pointer.
    int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(GetAsyncKeyState(primary) & 0x8000)) return;
    POINT pointer;
    GetCursorPos(&pointer);
    // The web view holds the mouse capture; the system's move loop needs it back.
    ReleaseCapture();
    PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pointer.x, pointer.y));
}

WindowPort::Size MainWindow::inner_size() const {
    RECT inner;
    GetClientRect(window_, &inner);
    return {inner.right - inner.left, inner.bottom - inner.top};
}

WindowPort::Position MainWindow::outer_position() const {
    RECT outer;
    GetWindowRect(window_, &outer);
    return {outer.left, outer.top};
}

double MainWindow::scale_factor() const {
    return dpi_of(window_) / 96.0;
}

bool MainWindow::is_minimised() const {
    return IsIconic(window_) != FALSE;
}

std::string MainWindow::title() const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
    return utf8(text);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<MainWindow*>(create->lpCreateParams)->window_ = window;
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (self) self->window_ = nullptr;
    }
    return self && self->window_ ? self->handle_message(message, w, l)
                                 : DefWindowProcW(window, message, w, l);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_SYSCOMMAND:
        // Neither the system menu, a shortcut nor the engine's title-bar handling may maximise
        // or resize the window.
        if (!allows(w)) return 0;
        break;
    case WM_NCCALCSIZE:
        // Whatever the frame would take, the inner area is the whole window.
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double click on the page's drag region arrives as one on a title bar; the window
        // has no other non-client part that a double click should act on.
        return 0;
    case WM_GETMINMAXINFO: {
        // Whatever asks (a snap to a screen edge, a maximise that came another way), the window
        // keeps its one size.
        auto& limits = *reinterpret_cast<MINMAXINFO*>(l);
        limits.ptMinTrackSize = limits.ptMaxTrackSize = limits.ptMaxSize = {size_.cx, size_.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: same logical size there (or what of it fits),
        // where the system says, kept inside that monitor's work area.
        const RECT& suggested = *reinterpret_cast<const RECT*>(l);
        HMONITOR on = MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST);
        fit_to(on, HIWORD(w));
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(on, &monitor);
        const RECT& work = monitor.rcWork;
        const LONG left = std::max(work.left, std::min(suggested.left, work.right - size_.cx));
        const LONG top = std::max(work.top, std::min(suggested.top, work.bottom - size_.cy));
        SetWindowPos(window_, nullptr, left, top, size_.cx, size_.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // A maximise none of the refusals saw is undone at once.
        if (w == SIZE_MAXIMIZED) {
            ShowWindow(window_, SW_RESTORE);
            return 0;
        }
        if (!content_) return 0;
        if (w == SIZE_MINIMIZED) {
            content_->set_visible(false);
        } else {
            RECT inner;
            GetClientRect(window_, &inner);
            content_->fit(inner);
            content_->set_visible(true);
        }
        return 0;
    case WM_MOVE:
        if (content_) content_->window_moved();
        return 0;
    case WM_PAINT:
        if (!content_) {
            paint_loading();
            return 0;
        }
        break;
    case WM_SETFOCUS:
        if (content_) content_->take_focus();
        return 0;
    case WM_DESTROY:
        if (destroying_) destroying_();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window_, message, w, l);
}

} // namespace host::win32
