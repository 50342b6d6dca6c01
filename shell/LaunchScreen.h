#pragma once

namespace vidmira {

// What the launch window shows.
enum class LaunchScreen {
    waiting,        // a large progress indicator: checking, or handing over to the main window
    permission,     // camera access refused: how to grant it, and "Try Again"
    deviceProgress, // a progress indicator while a device is being put into use
    noDevices,      // "No devices connected."
};

struct LaunchState {
    bool permissionsChecked = false;
    bool mainWindowReady = false;
    bool cameraDenied = false;
    bool hasDevices = false;
    // The latest attempt to put a device into use failed (another program holds it).
    bool lastActivationFailed = false;
};

LaunchScreen chooseLaunchScreen(const LaunchState& state);

// Whether the launch window must be seen: to ask for camera access, or, once device
// initialisation has answered, to say that no device can be shown. The application never
// runs without any visible window.
bool launchWindowMustShow(LaunchScreen screen, bool initializationAnswered);

} // namespace vidmira
