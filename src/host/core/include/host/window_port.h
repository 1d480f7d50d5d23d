#pragma once

#include <string>

namespace host {

// The operations on the page's own window that the grant can allow. Each shell's MainWindow
// implements them on its real window.
class WindowPort {
public:
    struct Size {
        int width;
        int height;
    };
    struct Position {
        int x;
        int y;
    };

    virtual ~WindowPort() = default;

    virtual void close() = 0;
    virtual void minimize() = 0;
    // Moves the window with the pointer for as long as the primary button that pressed on the
    // page stays down; nothing when no button is down any more.
    virtual void start_dragging() = 0;

    // Physical pixels.
    virtual Size inner_size() const = 0;
    virtual Position outer_position() const = 0;
    virtual double scale_factor() const = 0;
    virtual std::string title() const = 0;
    // Whether the window is minimised (iconified), and so its page out of sight.
    virtual bool is_minimised() const = 0;
};

} // namespace host
