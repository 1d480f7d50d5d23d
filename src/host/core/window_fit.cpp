#include "host/window_fit.h"

#include <algorithm>
#include <cmath>

namespace host {

WindowFit fit_window(int width, int height, double scale, int area_width, int area_height) {
    const double wanted_width = width * scale, wanted_height = height * scale;
    double zoom = 1;
    if (area_width > 0 && area_height > 0)
        zoom = std::min({1.0, area_width / wanted_width, area_height / wanted_height});
    // Rounded down, so that the window never passes the area's edge by a pixel.
    return {static_cast<int>(std::floor(wanted_width * zoom + 1e-9)),
            static_cast<int>(std::floor(wanted_height * zoom + 1e-9)), zoom};
}

} // namespace host
