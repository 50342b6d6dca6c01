#pragma once

#include "display/overlays/ScreenGeometry.h"

#include <QString>

#include <array>

namespace vidmira {

// One corner the shrunken window may move to.
struct PipCandidate {
    QString name; // "bottom-left", "bottom-right", "top-left", "top-right"
    ScreenPoint origin;
    ScreenPoint center;
    double distance = 0; // from the window's current centre
};

// Where the picture-in-picture window goes: a quarter of the usable screen width with the
// window's proportions, 32 points in from the corner nearest to the window's centre.
struct PipPlacement {
    double width = 0;
    double height = 0;
    std::array<PipCandidate, 4> candidates; // in the order they are considered
    int chosen = 0; // index into candidates

    const PipCandidate& target() const { return candidates[std::size_t(chosen)]; }
    ScreenRect frame() const { return {target().origin.x, target().origin.y, width, height}; }
};

// visible: the screen without panels; window: the window's frame. Both y-up. On equal
// distances the earlier corner wins.
PipPlacement planPipPlacement(const ScreenRect& visible, const ScreenRect& window);

// "(212.0, 741.75)": each number in its shortest form that reads back the same.
QString pointText(const ScreenPoint& point);

// "PiP: Candidate top-left center (212.0, 741.75) distance 580.9019387986237"
QString candidateLogLine(const PipCandidate& candidate);

// "PiP: Moving to top-left at origin (32.0, 640.5) (center (212.0, 741.75))"
QString movingLogLine(const PipCandidate& candidate);

} // namespace vidmira
