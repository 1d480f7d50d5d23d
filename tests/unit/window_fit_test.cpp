#include "host/window_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowFit, TheWholeWindowIsInsideTheWorkAreaAtAnyScale) {
    struct Case {
        const char* name;
        double scale;
        int area_width, area_height;
        host::WindowFit wanted;
    } cases[] = {
        {"a 1080p screen at 100 %", 1.0, 1920, 1040, {1040, 600, 1.0}},
        {"a 1080p screen at 150 %", 1.5, 1920, 1040, {1560, 900, 1.0}},
        {"just fits", 1.0, 1040, 600, {1040, 600, 1.0}},
        // 1300×750 against 1366×768 less a 40 px taskbar: the height decides.
        {"1366×768 at 125 % with a taskbar", 1.25, 1366, 728, {1261, 728, 728.0 / 750}},
        // GTK's logical pixels: GDK_SCALE=2 on 1920×1080 leaves 960×540.
        {"200 % on a 1080p screen", 1.0, 960, 540, {936, 540, 0.9}},
        {"a narrow area: the width decides", 1.0, 800, 1000, {800, 461, 800.0 / 1040}},
        {"no area given", 1.25, 0, 0, {1300, 750, 1.0}},
    };
    for (const auto& c : cases) {
        auto fit = host::fit_window(1040, 600, c.scale, c.area_width, c.area_height);
        EXPECT_EQ(fit.width, c.wanted.width) << c.name;
        EXPECT_EQ(fit.height, c.wanted.height) << c.name;
        EXPECT_DOUBLE_EQ(fit.zoom, c.wanted.zoom) << c.name;
        if (c.area_width > 0) {
            EXPECT_LE(fit.width, c.area_width) << c.name;
            EXPECT_LE(fit.height, c.area_height) << c.name;
        }
    }
}

} // namespace
