#pragma once

#include <optional>
#include <string>

namespace vidmira::platform {

// What the environment says about the desktop session.
struct SessionEnvironment {
    std::optional<std::string> qtPlatform;   // QT_QPA_PLATFORM
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string> sessionType;  // XDG_SESSION_TYPE
};

SessionEnvironment currentSessionEnvironment();

// The Qt platform to select before the application object exists: "xcb" under a Wayland
// session (pointer warping, window placement, stays-on-top and raw relative motion need
// X11, which XWayland gives), absent when the user chose one or the session is X11 already.
std::optional<std::string> platformToSelect(const SessionEnvironment& environment);

// Applies platformToSelect to this process's environment.
void selectWindowingPlatform();

} // namespace vidmira::platform
