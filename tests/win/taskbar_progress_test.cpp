// The work's progress on the taskbar button: its values as they come, taken off at the end, and
// nothing at all where there is nothing to show or no taskbar to show it on.

#include "stand_in_taskbar.h"
#include "taskbar_progress.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using host::win32::ComPtr;
using Progress = std::optional<host::WorkProgress>;

// The stand-in records the window it is given; none is needed for that.
const HWND window = reinterpret_cast<HWND>(0x1234);

struct Case {
    const char* name;
    bool has_taskbar;
    std::vector<Progress> shown;
    std::vector<std::string> expected;
    // How often the taskbar's object is asked for: never for nothing to show, once at the most.
    int makes;
};

const Case cases[] = {
    {"a copy from start to end",
     true,
     {host::WorkProgress{0, 300}, host::WorkProgress{120, 300}, host::WorkProgress{300, 300},
      std::nullopt},
     {"value 0/300", "value 120/300", "value 300/300", "state " + std::to_string(TBPF_NOPROGRESS)},
     1},
    {"an empty package", true, {host::WorkProgress{0, 0}, std::nullopt}, {}, 0},
    {"work that ends before any progress", true, {std::nullopt}, {}, 0},
    {"a system without a taskbar object",
     false,
     {host::WorkProgress{1, 2}, host::WorkProgress{2, 2}, std::nullopt},
     {},
     1},
};

TEST(TaskbarProgress, ShowsTheWorkAndTakesItOffAtTheEnd) {
    for (const auto& c : cases) {
        auto taskbar = host::win32::make_com<stand_in::Taskbar>();
        int made = 0;
        {
            host::win32::TaskbarProgress progress([&]() -> ComPtr<ITaskbarList3> {
                ++made;
                return c.has_taskbar ? taskbar : nullptr;
            });
            for (const auto& shown : c.shown)
                progress.show(window, shown);
            // The window gone (or not made yet): nothing to show it on.
            progress.show(nullptr, host::WorkProgress{1, 2});
        }
        std::vector<std::string> calls;
        for (const auto& call : taskbar->calls) {
            EXPECT_EQ(call.window, window) << c.name;
            calls.push_back(call.what);
        }
        EXPECT_EQ(calls, c.expected) << c.name;
        EXPECT_EQ(made, c.makes) << c.name;
    }
}

} // namespace
