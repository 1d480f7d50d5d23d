#include "folder_dialog.h"

#include "handles.h"

namespace host::gtk {

FolderChoice choose_folder(GtkWindow* parent) {
    // No caption, starting folder or filter of our own: the system's defaults. The parent keeps
    // the picker above the launcher, where a player looks for it.
    Owned<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
        nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT)
        return std::optional<std::string>();
    OwnedText path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.get())));
    if (!path) return std::optional<std::string>();
    return std::optional<std::string>(path.get());
}

} // namespace host::gtk
