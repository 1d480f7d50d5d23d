#include "os/os.h"

namespace os {

bool PrivateFolder::holds(std::string_view path) {
    auto folder = parent(path);
    if (!folder || !is_absolute(*folder) || !is_folder_itself(*folder)) return false;
    auto above = parent(*folder);
    if (!above) return false;
    std::string_view name(*folder);
    name.remove_prefix(above->size());
    // parent() leaves the separators before the folder's name to the folder.
    while (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        name.remove_prefix(1);
    return name.size() > name_prefix.size() && name.starts_with(name_prefix);
}

} // namespace os
