#pragma once

#include <QRect>

namespace vidmira {

// Points and rectangles in screen coordinates with the origin at the bottom left and y
// growing upwards. The window-placement arithmetic is written in these coordinates; Qt's
// top-left, y-down coordinates are converted once, where a Qt window is read or moved.
struct ScreenPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
    double x = 0; // minX
    double y = 0; // minY, the bottom edge
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    ScreenPoint center() const { return {x + width / 2, y + height / 2}; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// referenceBottom is the y-down coordinate that becomes y = 0: the bottom edge of the
// primary screen, where the y-up origin sits.
ScreenRect screenRectFromQt(const QRect& rect, int referenceBottom);

// Rounds to whole pixels, the only sizes a Qt window takes.
QRect qtRectFromScreen(const ScreenRect& rect, int referenceBottom);

} // namespace vidmira
