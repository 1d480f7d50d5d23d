#pragma once
// The worker's progress on the window's taskbar button, so that a player who minimised the
// launcher still sees the copy move on: a bar that fills with the bytes done, gone when the work
// ends. Windows 7 and later have ITaskbarList3; where the system has none, nothing shows.

#include "com_object.h"
#include "host/shell.h"

#include <functional>
#include <optional>
#include <shobjidl.h>
#include <windows.h>

namespace host::win32 {

// Makes the taskbar's object; nothing when the system has none. Main thread, COM initialised.
using MakeTaskbarList = std::function<ComPtr<ITaskbarList3>()>;

// The system's taskbar object, initialised.
ComPtr<ITaskbarList3> system_taskbar_list();

class TaskbarProgress {
public:
    explicit TaskbarProgress(MakeTaskbarList make = system_taskbar_list) : make_(std::move(make)) {}

    // The work's progress on `window`'s button, or none. The taskbar's object is made at the
    // first progress, long after the button exists. Main thread.
    void show(HWND window, const std::optional<WorkProgress>& progress);

private:
    MakeTaskbarList make_;
    ComPtr<ITaskbarList3> list_;
    bool made_ = false;
    bool shown_ = false;
};

} // namespace host::win32
