#include "folder_dialog.h"

#include "wide_text.h"

#include <objbase.h>
#include <shobjidl.h>
#include <wrl/client.h>

namespace host::win32 {

std::optional<std::string> choose_folder(HWND owner) {
    Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog))))
        return std::nullopt;
    // No caption, starting folder or filter of our own: the system's defaults.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    // Cancelled, or closed by the system: no folder.
    if (FAILED(dialog->Show(owner))) return std::nullopt;
    Microsoft::WRL::ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item))) return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
    return taken_text(path);
}

} // namespace host::win32
