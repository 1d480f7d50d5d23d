#include "taskbar_progress.h"

namespace host::win32 {

ComPtr<ITaskbarList3> system_taskbar_list() {
    ComPtr<ITaskbarList3> list;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&list))) ||
        FAILED(list->HrInit()))
        return nullptr;
    return list;
}

void TaskbarProgress::show(HWND window, const std::optional<WorkProgress>& progress) {
    if (!window) return;
    // An empty package has nothing to fill a bar with.
    const bool showing = progress && progress->bytes_total > 0;
    if (!showing && !shown_) return;
    if (!made_) {
        list_ = make_();
        made_ = true;
    }
    if (!list_) return;
    if (showing) {
        // A button without progress takes the normal state with its first value.
        list_->SetProgressValue(window, progress->bytes_done, progress->bytes_total);
    } else {
        list_->SetProgressState(window, TBPF_NOPROGRESS);
    }
    shown_ = showing;
}

} // namespace host::win32
