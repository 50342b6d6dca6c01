#pragma once

namespace vidmira {

// What decides whether the idle cursor may be hidden over the video.
struct CursorHideConditions {
    bool applicationActive = false;
    bool windowIsKey = false;
    bool crosshairShown = false; // the capture-area tool shows it
    bool textSelectionActive = false;
    bool pointerInsideView = false;
};

inline constexpr double cursorInactivitySeconds = 5.0;

// Hidden only when every condition allows it.
constexpr bool cursorMayHide(const CursorHideConditions& c)
{
    return c.applicationActive && c.windowIsKey && !c.crosshairShown && !c.textSelectionActive && c.pointerInsideView;
}

} // namespace vidmira
