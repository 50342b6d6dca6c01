#pragma once

namespace vidmira {

// The renderer's per-draw copy of the user's rendering settings: copied once under the
// settings lock at the start of every draw and handed to the passes, which never read
// the published settings themselves.
struct RenderingSettings {
    int sharpeningStrength = 0; // 0 off, 1 low, 2 medium, 3 high; stored as the user set it
    bool metalFXEnabled = false; // the enhanced upscaling switch
    bool metricsOverlayEnabled = false;
    bool consoleOverlayEnabled = false;

    friend bool operator==(const RenderingSettings&, const RenderingSettings&) = default;
};

} // namespace vidmira
