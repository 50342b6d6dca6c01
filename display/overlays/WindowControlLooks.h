#pragma once

#include "display/overlays/OverlayGlyphs.h"

#include <QColor>
#include <QString>

#include <array>

namespace vidmira {

// The four buttons of the window controls, leading to trailing.
enum class WindowControl { quit, minimize, fullScreen, pictureInPicture };

inline constexpr std::array<WindowControl, 4> kWindowControlOrder = {
    WindowControl::quit, WindowControl::minimize, WindowControl::fullScreen, WindowControl::pictureInPicture};

// How one button looks in a given window state. disabled changes only the look and the
// hover: a click still runs the button's action, which checks the state itself.
struct ControlButtonLook {
    QColor fill;
    OverlayGlyph glyph;
    QString toolTip;
    bool disabled = false;
    friend bool operator==(const ControlButtonLook&, const ControlButtonLook&) = default;
};

ControlButtonLook controlButtonLook(WindowControl control, bool fullScreen, bool inPip);

// The glyph's colour: the fill blended 60 % of the way to opaque black, alpha included.
QColor glyphColor(const QColor& fill);

} // namespace vidmira
