// The launcher's real window under Wine: its styles, size at the monitor's scale, place, title,
// icon and the window operations of the page's grant. Drags and double clicks come from xdotool,
// which Wine starts like any program.
//
// VALDORO_EXPECTED_SCALE gives the scale the prefix is set to (1 unless told otherwise).

#include "dpi_awareness.h"
#include "folder_dialog.h"
#include "main_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using host::win32::MainWindow;
using namespace std::chrono_literals;

double expected_scale() {
    const char* scale = std::getenv("VALDORO_EXPECTED_SCALE");
    return scale ? std::atof(scale) : 1.0;
}

int scaled(int logical) {
    return static_cast<int>(logical * expected_scale() + 0.5);
}

// Handles the window's messages until `done` says so or the time is up. The end of the message
// loop is left in the queue for whoever waits for it.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<WPARAM> quit;
    MSG message;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = message.wParam;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
    if (quit) PostQuitMessage(static_cast<int>(*quit));
    return done();
}

// Runs a shell command line (xdotool's) and waits for it. Wine starts Linux programs directly,
// but their process handles never signal, so the command leaves a file behind when it is done.
void run_unix(const std::string& command) {
    static int runs = 0;
    std::string marker = "/tmp/valdoro-window-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++runs);
    std::string line = "/bin/sh -c \"" + command + "; touch " + marker + "\"";
    std::wstring wide_line(line.begin(), line.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, wide_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << "cannot start " << line;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::wstring done = L"Z:" + std::wstring(marker.begin(), marker.end());
    for (auto& c : done)
        if (c == L'/') c = L'\\';
    // Handled while xdotool acts: the press must reach the window before the button goes up.
    ASSERT_TRUE(pump_until(
        [&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20s))
        << "no end of " << line;
    DeleteFileW(done.c_str());
}

// Stands in for the web view's title bar: a primary-button press asks the window to start a
// drag, as the page's drag region does through the bridge.
class TitleBarStandIn {
public:
    TitleBarStandIn(MainWindow& window, int height) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"TitleBarStandIn";
        RegisterClassW(&window_class);
        RECT inner;
        GetClientRect(window.handle(), &inner);
        handle_ =
            CreateWindowExW(0, L"TitleBarStandIn", L"", WS_CHILD | WS_VISIBLE, 0, 0, inner.right,
                            height, window.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&window));
    }

private:
    static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
            reinterpret_cast<MainWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA))
                ->start_dragging();
        return DefWindowProcW(handle, message, w, l);
    }

    HWND handle_;
};

// Stands in for the web view: keeps what the window tells it.
class ContentStandIn final : public host::win32::WindowContent {
public:
    void fit(const RECT& inner) override { fitted = inner; }
    void set_zoom(double to) override { zoom = to; }
    void set_visible(bool on) override { visible.push_back(on); }
    void window_moved() override {}
    void take_focus() override {}

    RECT fitted{};
    double zoom = 0;
    std::vector<bool> visible;
};

class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { host::win32::become_dpi_aware(); }

    void SetUp() override {
        // The window of the test before posted the end of the loop when it went.
        MSG stale;
        while (PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ASSERT_TRUE(window_) << "no window: " << GetLastError();
        window_.show();
        pump_until([] { return false; }, 200ms);
    }

    RECT outer() const {
        RECT rect;
        GetWindowRect(window_.handle(), &rect);
        return rect;
    }

    MainWindow window_{GetModuleHandleW(nullptr)};
};

// The caption style is there for the compositor's shadow, but no frame is drawn: the inner area
// is the whole window.
TEST_F(WindowTest, HasNoFrameAndNoMaximiseBox) {
    RECT inner, whole = outer();
    GetClientRect(window_.handle(), &inner);
    EXPECT_EQ(inner.right, whole.right - whole.left) << "a frame at the sides";
    EXPECT_EQ(inner.bottom, whole.bottom - whole.top) << "a frame or caption above or below";
    auto style = static_cast<DWORD>(GetWindowLongPtrW(window_.handle(), GWL_STYLE));
    EXPECT_EQ(style & WS_THICKFRAME, 0u) << "sizing frame";
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u) << "maximise box";
    EXPECT_NE(style & WS_MINIMIZEBOX, 0u) << "minimise box";
    auto extended = static_cast<DWORD>(GetWindowLongPtrW(window_.handle(), GWL_EXSTYLE));
    EXPECT_EQ(extended & WS_EX_TOOLWINDOW, 0u) << "kept out of the taskbar";
}

TEST_F(WindowTest, InnerAreaIsTheLogicalSizeAtTheMonitorsScale) {
    RECT inner;
    GetClientRect(window_.handle(), &inner);
    EXPECT_EQ(inner.right, scaled(1040));
    EXPECT_EQ(inner.bottom, scaled(600));
    EXPECT_EQ(window_.inner_size().width, scaled(1040));
    EXPECT_EQ(window_.inner_size().height, scaled(600));
    EXPECT_DOUBLE_EQ(window_.scale_factor(), expected_scale());
}

// At any scale the whole window is inside its monitor's work area: the page's size at the scale
// where it fits, else the largest size of its proportions, with the page zoomed down as much.
TEST_F(WindowTest, FitsTheWorkAreaOfItsMonitor) {
    ContentStandIn content;
    window_.set_content(&content);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_.handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    RECT rect = outer();
    window_.set_content(nullptr);
    EXPECT_GE(rect.left, work.left);
    EXPECT_GE(rect.top, work.top);
    EXPECT_LE(rect.right, work.right);
    EXPECT_LE(rect.bottom, work.bottom);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (scaled(1040) <= work.right - work.left && scaled(600) <= work.bottom - work.top) {
        EXPECT_EQ(width, scaled(1040));
        EXPECT_EQ(height, scaled(600));
        EXPECT_DOUBLE_EQ(content.zoom, 1.0);
    } else {
        const double zoom = std::min((work.right - work.left) / (1040 * expected_scale()),
                                     (work.bottom - work.top) / (600 * expected_scale()));
        EXPECT_DOUBLE_EQ(content.zoom, zoom);
        EXPECT_NEAR(width, 1040 * expected_scale() * zoom, 1);
        EXPECT_NEAR(height, 600 * expected_scale() * zoom, 1);
    }
}

TEST_F(WindowTest, IsCentredOnItsMonitor) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_.handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT rect = outer();
    EXPECT_NEAR(rect.left + rect.right, monitor.rcWork.left + monitor.rcWork.right, 1);
    EXPECT_NEAR(rect.top + rect.bottom, monitor.rcWork.top + monitor.rcWork.bottom, 1);
    EXPECT_EQ(window_.outer_position().x, rect.left);
    EXPECT_EQ(window_.outer_position().y, rect.top);
}

TEST_F(WindowTest, IsTitledAndShownWithTheIcon) {
    wchar_t title[32] = {};
    GetWindowTextW(window_.handle(), title, 32);
    EXPECT_STREQ(title, L"Valdoro");
    EXPECT_EQ(window_.title(), "Valdoro");
    EXPECT_TRUE(IsWindowVisible(window_.handle()));
    EXPECT_EQ(GetForegroundWindow(), window_.handle());

    auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(window_.handle(), GCLP_HICON));
    ASSERT_NE(icon, nullptr) << "no icon from the icon group";
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 32);
    EXPECT_EQ(bitmap.bmHeight, 32);
    EXPECT_EQ(bitmap.bmBitsPixel, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

// Every way a maximise or a resize can be asked for: the system menu, the keyboard, a double
// click on the page's drag region as the engine or the system passes it on, a direct call.
TEST_F(WindowTest, NoRouteMaximisesOrResizesTheWindow) {
    struct Route {
        const char* name;
        std::function<void(HWND)> take;
    };
    auto command = [](WPARAM what) {
        return [what](HWND window) { SendMessageW(window, WM_SYSCOMMAND, what, 0); };
    };
    auto double_click = [](WPARAM where) {
        return [where](HWND window) { SendMessageW(window, WM_NCLBUTTONDBLCLK, where, 0); };
    };
    const Route routes[] = {
        {"maximise", command(SC_MAXIMIZE)},
        {"maximise from a caption", command(SC_MAXIMIZE | HTCAPTION)},
        {"restore from a caption", command(SC_RESTORE | HTCAPTION)},
        {"resize", command(SC_SIZE | WMSZ_BOTTOMRIGHT)},
        {"double click on a caption", double_click(HTCAPTION)},
        {"double click on a border", double_click(HTBOTTOMRIGHT)},
        {"direct maximise", [](HWND window) { ShowWindow(window, SW_MAXIMIZE); }},
    };
    for (const Route& route : routes) {
        RECT before = outer();
        route.take(window_.handle());
        pump_until([] { return false; }, 200ms);
        EXPECT_FALSE(IsZoomed(window_.handle())) << route.name;
        RECT after = outer();
        EXPECT_TRUE(EqualRect(&before, &after))
            << route.name << ": " << after.left << "," << after.top << " "
            << after.right - after.left << "x" << after.bottom - after.top;
    }
}

TEST_F(WindowTest, AsksForNoSizeButItsOwn) {
    MINMAXINFO limits{};
    limits.ptMaxSize = limits.ptMaxTrackSize = {5000, 5000};
    limits.ptMinTrackSize = {1, 1};
    SendMessageW(window_.handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT rect = outer();
    POINT size{rect.right - rect.left, rect.bottom - rect.top};
    for (POINT limit : {limits.ptMinTrackSize, limits.ptMaxTrackSize, limits.ptMaxSize}) {
        EXPECT_EQ(limit.x, size.x);
        EXPECT_EQ(limit.y, size.y);
    }
}

TEST_F(WindowTest, TheViewIsHiddenWhileMinimised) {
    ContentStandIn content;
    window_.set_content(&content);
    window_.minimize();
    EXPECT_TRUE(pump_until([&] { return IsIconic(window_.handle()) != FALSE; }));
    EXPECT_EQ(content.visible, std::vector<bool>{false});
    ShowWindow(window_.handle(), SW_RESTORE);
    EXPECT_TRUE(pump_until([&] { return !content.visible.empty() && content.visible.back(); }));
    EXPECT_EQ(content.fitted.right, scaled(1040));
    EXPECT_EQ(content.fitted.bottom, scaled(600));
    window_.set_content(nullptr);
}

// Until the page paints, the window shows the page's dark background, not white.
TEST_F(WindowTest, ShowsThePagesBackgroundBeforeThePage) {
    HDC inner = GetDC(window_.handle());
    COLORREF seen = GetPixel(inner, scaled(500), scaled(300));
    ReleaseDC(window_.handle(), inner);
    EXPECT_EQ(seen, host::win32::background) << std::hex << seen;
}

// The window opens where the player is looking: on the monitor under the pointer, centred there.
// (One monitor here; a second one is on the checklist for a real Windows.)
TEST_F(WindowTest, OpensOnTheMonitorUnderThePointer) {
    run_unix("xdotool mousemove " + std::to_string(GetSystemMetrics(SM_CXVIRTUALSCREEN) - 5) +
             " 5");
    POINT pointer;
    ASSERT_TRUE(GetCursorPos(&pointer));
    MainWindow other(GetModuleHandleW(nullptr));
    ASSERT_TRUE(other);
    HMONITOR under_pointer = MonitorFromPoint(pointer, MONITOR_DEFAULTTONULL);
    ASSERT_NE(under_pointer, nullptr);
    EXPECT_EQ(MonitorFromWindow(other.handle(), MONITOR_DEFAULTTONULL), under_pointer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(under_pointer, &monitor);
    RECT rect;
    GetWindowRect(other.handle(), &rect);
    EXPECT_NEAR(rect.left + rect.right, monitor.rcWork.left + monitor.rcWork.right, 1);
    EXPECT_NEAR(rect.top + rect.bottom, monitor.rcWork.top + monitor.rcWork.bottom, 1);
    // Without a window manager the keyboard follows the pointer: it goes back over the windows.
    run_unix("xdotool mousemove " + std::to_string((rect.left + rect.right) / 2) + " " +
             std::to_string((rect.top + rect.bottom) / 2));
}

// A thread without COM, where the system cannot make its dialog: the player is told, with the
// system's code, instead of nothing happening.
TEST(FolderDialog, ADialogThatCannotOpenSaysWhy) {
    std::optional<service::FolderChoice> chosen;
    DWORD thread_id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* out) -> DWORD {
            *static_cast<std::optional<service::FolderChoice>*>(out) =
                host::win32::choose_folder(nullptr);
            return 0;
        },
        &chosen, 0, &thread_id);
    ASSERT_NE(thread, nullptr);
    // Should COM be there after all, a dialog opens: closed again, so the test ends.
    if (WaitForSingleObject(thread, 10000) == WAIT_TIMEOUT) {
        EnumThreadWindows(
            thread_id,
            [](HWND window, LPARAM) {
                PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
        WaitForSingleObject(thread, 10000);
        ADD_FAILURE() << "the dialog opened on a thread without COM";
    }
    CloseHandle(thread);
    ASSERT_TRUE(chosen);
    ASSERT_FALSE(*chosen);
    EXPECT_EQ(chosen->error(), "Не удалось открыть окно выбора папки (ошибка 0x800401F0). "
                               "Попробуйте ещё раз или перезапустите лаунчер.");
}

TEST_F(WindowTest, MinimisesAndComesBack) {
    window_.minimize();
    EXPECT_TRUE(pump_until([&] { return IsIconic(window_.handle()) != FALSE; }));
    ShowWindow(window_.handle(), SW_RESTORE);
    EXPECT_TRUE(pump_until([&] { return IsIconic(window_.handle()) == FALSE; }));
    EXPECT_EQ(window_.inner_size().width, scaled(1040));
}

// The status the message loop ends with, once the window is gone; nothing if it is not.
std::optional<WPARAM> quit_status(HWND handle) {
    MSG message;
    auto deadline = GetTickCount64() + 5000;
    while (GetTickCount64() < deadline) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(10);
            continue;
        }
        if (message.message == WM_QUIT)
            return IsWindow(handle) ? std::nullopt : std::optional(message.wParam);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return std::nullopt;
}

TEST_F(WindowTest, CloseEndsTheMessageLoopWithStatusZero) {
    HWND handle = window_.handle();
    window_.close();
    // The close is posted, so the call that asked for it can still be answered.
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(quit_status(handle), std::optional<WPARAM>(0));
}

TEST_F(WindowTest, AltF4EndsTheMessageLoopWithStatusZero) {
    HWND handle = window_.handle();
    run_unix("xdotool key alt+F4");
    EXPECT_EQ(quit_status(handle), std::optional<WPARAM>(0));
}

TEST_F(WindowTest, KeepsItsLogicalSizeOnAMonitorOfAnotherScale) {
    // What the system sends when the window is moved to a monitor at 1.5 (or, from 1.5, at 1).
    UINT dpi = expected_scale() == 1.0 ? 144 : 96;
    RECT suggested{100, 80, 100 + 900, 80 + 500};
    SendMessageW(window_.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT rect = outer();
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 80);
    EXPECT_EQ(rect.right - rect.left, MulDiv(1040, static_cast<int>(dpi), 96));
    EXPECT_EQ(rect.bottom - rect.top, MulDiv(600, static_cast<int>(dpi), 96));
}

TEST_F(WindowTest, DraggingTheTitleBarMovesTheWindow) {
    TitleBarStandIn title_bar(window_, scaled(44));
    RECT before = outer();
    int x = before.left + scaled(300), y = before.top + scaled(20);
    run_unix("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
             " mousedown 1 sleep 0.3 mousemove " + std::to_string(x + 120) + " " +
             std::to_string(y + 70) + " sleep 0.3 mouseup 1");
    EXPECT_TRUE(pump_until([&] { return outer().left == before.left + 120; }))
        << "window at " << outer().left << "," << outer().top << ", was at " << before.left << ","
        << before.top;
    RECT after = outer();
    EXPECT_EQ(after.top, before.top + 70);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST_F(WindowTest, DoubleClickOnTheTitleBarDoesNotMaximise) {
    TitleBarStandIn title_bar(window_, scaled(44));
    RECT before = outer();
    int x = before.left + scaled(300), y = before.top + scaled(20);
    run_unix("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
             " click --repeat 2 --delay 80 1 sleep 0.3");
    pump_until([] { return false; }, 300ms);
    EXPECT_FALSE(IsZoomed(window_.handle()));
    RECT after = outer();
    EXPECT_TRUE(EqualRect(&before, &after));
}

} // namespace
