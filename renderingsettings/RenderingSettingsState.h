#pragma once

#include "renderingsettings/RenderingSettings.h"
#include "platform/dispatch/ThreadingChecks.h"

namespace vidmira {

class AppPreferences;

// The capture controller's part that holds the rendering settings: the published values
// (main thread), their write-back to the preferences and the renderer's lock-guarded copy.
// Every setter stores the value unchanged, writes it back and refreshes the copy, also
// when the value did not change.
class RenderingSettingsState {
public:
    // Published values and copy start from the stored preferences.
    // Starts from the stored settings and stores every change in preferences.
    explicit RenderingSettingsState(AppPreferences& preferences);

    int sharpeningStrength() const { return published_.sharpeningStrength; }
    bool metalFXEnabled() const { return published_.metalFXEnabled; }
    bool metricsOverlayEnabled() const { return published_.metricsOverlayEnabled; }
    bool consoleOverlayEnabled() const { return published_.consoleOverlayEnabled; }

    // Main thread.
    void setSharpeningStrength(int value);
    void setMetalFXEnabled(bool value);
    void setMetricsOverlayEnabled(bool value);
    void setConsoleOverlayEnabled(bool value);

    // Any thread: the four copies read together under one hold of the lock.
    RenderingSettings snapshot() const;

private:
    AppPreferences& preferences_;
    void refreshSnapshot();

    RenderingSettings published_;
    mutable threading::SnapshotLock lock_;
    RenderingSettings snapshot_;
};

} // namespace vidmira
