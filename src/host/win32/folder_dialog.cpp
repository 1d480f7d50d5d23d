#include "folder_dialog.h"

#include "wide_text.h"

#include <cstdio>
#include <objbase.h>
#include <shobjidl.h>
#include <wrl/client.h>

namespace host::win32 {

namespace {

service::Message folder_dialog_failure(HRESULT code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return std::string("Не удалось открыть окно выбора папки (ошибка ") + hex +
           "). Попробуйте ещё раз или перезапустите лаунчер.";
}

} // namespace

FolderChoice choose_folder(HWND owner) {
    Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&dialog));
    if (FAILED(result)) return unexpected(folder_dialog_failure(result));
    // No caption, starting folder or filter of our own: the system's defaults.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    result = dialog->Show(owner);
    // The one answer that means the player closed the dialog without choosing.
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
    Microsoft::WRL::ComPtr<IShellItem> item;
    if (SUCCEEDED(result)) result = dialog->GetResult(&item);
    PWSTR path = nullptr;
    if (SUCCEEDED(result)) result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(result)) return unexpected(folder_dialog_failure(result));
    return std::optional<std::string>(taken_text(path));
}

} // namespace host::win32
