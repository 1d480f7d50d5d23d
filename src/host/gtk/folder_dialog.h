#pragma once

#include "host/shell.h"

#include <gtk/gtk.h>

namespace host::gtk {

// The system's folder picker for one folder, modal over `parent`; returns when it is closed.
// Nothing when the user cancels or the chosen folder is not a local path.
FolderChoice choose_folder(GtkWindow* parent);

} // namespace host::gtk
