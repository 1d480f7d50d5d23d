#include "failure_box.h"

#include "host/app_config.h"
#include "wide_text.h"

#include <commctrl.h>

namespace host::win32 {

namespace {

constexpr int pressed_button = 100;

} // namespace

bool show_failure_box(HWND owner, const std::wstring& text,
                      const std::optional<std::wstring>& button) {
    const std::wstring title = wide(config::product_name);
    TASKDIALOG_BUTTON buttons[] = {{pressed_button, button ? button->c_str() : L""}};
    TASKDIALOGCONFIG box{};
    box.cbSize = sizeof box;
    box.hwndParent = owner;
    box.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    box.dwCommonButtons = TDCBF_CLOSE_BUTTON;
    box.pszWindowTitle = title.c_str();
    box.pszMainIcon = TD_ERROR_ICON;
    box.pszContent = text.c_str();
    if (button) {
        box.pButtons = buttons;
        box.cButtons = 1;
    }
    // Enter closes: the page opens only when the player asks for it.
    box.nDefaultButton = IDCLOSE;
    int pressed = 0;
    if (SUCCEEDED(TaskDialogIndirect(&box, &pressed, nullptr, nullptr)))
        return pressed == pressed_button;
    // Without version 6 of the common controls (a program that lost its manifest): the plain box.
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return false;
}

} // namespace host::win32
