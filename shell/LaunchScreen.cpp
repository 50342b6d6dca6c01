#include "shell/LaunchScreen.h"

namespace vidmira {

LaunchScreen chooseLaunchScreen(const LaunchState& state)
{
    if (!state.permissionsChecked || state.mainWindowReady)
        return LaunchScreen::waiting;
    if (state.cameraDenied)
        return LaunchScreen::permission;
    // A device that cannot be put into use shows nothing more than no device at all.
    if (state.hasDevices && !state.lastActivationFailed)
        return LaunchScreen::deviceProgress;
    return LaunchScreen::noDevices;
}

bool launchWindowMustShow(LaunchScreen screen, bool initializationAnswered)
{
    return screen == LaunchScreen::permission || (initializationAnswered && screen == LaunchScreen::noDevices);
}

} // namespace vidmira
