#pragma once
// The box that tells the player why the launcher cannot start.

#include <optional>
#include <string>
#include <windows.h>

namespace host::win32 {

// Shows `text` owned by `owner` (which may be nothing), so that the window behind it takes no
// clicks, with a close button and, when there is one, `button`; waits for the player. True when
// the player pressed `button`.
bool show_failure_box(HWND owner, const std::wstring& text,
                      const std::optional<std::wstring>& button);

} // namespace host::win32
