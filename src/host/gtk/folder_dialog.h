#pragma once

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace host {

// The system's folder picker for one folder, modal over `parent`; returns when it is closed.
// Nothing when the user cancels or the chosen folder is not a local path.
std::optional<std::string> choose_folder(GtkWindow* parent);

} // namespace host
