#pragma once
// A stand-in for the page's window that records which operations reached it.

#include "host/window_port.h"

#include <string>
#include <vector>

namespace test {

class RecordingWindow final : public host::WindowPort {
public:
    void close() override { done.push_back("close"); }
    void minimize() override { done.push_back("minimize"); }
    void start_dragging() override { done.push_back("start_dragging"); }
    Size inner_size() const override { return {1560, 900}; }
    Position outer_position() const override { return {180, 90}; }
    double scale_factor() const override { return 1.5; }
    std::string title() const override { return "Valdoro"; }
    bool is_minimised() const override { return minimised; }

    std::vector<std::string> done;
    bool minimised = false;
};

} // namespace test
