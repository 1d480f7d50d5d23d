// The launcher's real window under Wine: its styles, size at the monitor's scale, place, title,
// icon and the window operations of the page's grant. Drags and double clicks come from xdotool,
// which Wine starts like any program.
//
// VALDORO_EXPECTED_SCALE gives the scale the prefix is set to (1 unless told otherwise).

#include "dpi_awareness.h"
#include "main_window.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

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

TEST_F(WindowTest, HasNoFrameAndNoMaximiseBox) {
    auto style = static_cast<DWORD>(GetWindowLongPtrW(window_.handle(), GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, 0u) << "caption";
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

TEST_F(WindowTest, RefusesToMaximiseOrResize) {
    RECT before = outer();
    SendMessageW(window_.handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SendMessageW(window_.handle(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    SendMessageW(window_.handle(), WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, 0);
    pump_until([] { return false; }, 200ms);
    EXPECT_FALSE(IsZoomed(window_.handle()));
    RECT after = outer();
    EXPECT_TRUE(EqualRect(&before, &after));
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
