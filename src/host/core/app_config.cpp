#include "host/app_config.h"

#include <array>

namespace host::config {

namespace {

// Closing, minimising and dragging are the page's own title-bar buttons and drag region; the
// reads cannot change anything. Size, position and the folder dialog stay with the host.
constexpr std::array<std::string_view, 7> page_operations = {
    "window.close",          "window.minimize",     "window.start_dragging", "window.inner_size",
    "window.outer_position", "window.scale_factor", "window.title"};

} // namespace

Grant page_grant(std::string_view origin) {
    return {window_label, origin, page_operations};
}

} // namespace host::config
