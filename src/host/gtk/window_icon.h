#pragma once

#include <cstddef>

namespace host::gtk {

inline constexpr int window_icon_size = 32;
inline constexpr std::size_t window_icon_bytes = window_icon_size * window_icon_size * 4;

// icons/32x32.png as 8-bit RGBA (not premultiplied), rows top to bottom; made by pack_icon.
extern const unsigned char window_icon_rgba[window_icon_bytes];

} // namespace host::gtk
