/*
 * Keeps the rendering settings twice: published_, which the main thread reads and changes, and
 * snapshot_, a copy behind lock_ for the renderer. Each setter checks the thread, changes
 * published_, writes the preference and refreshes the copy last, so a draw sees the new value only
 * after that final step.
 */
#include "renderingsettings/RenderingSettingsState.h"

#include "foundation/AppPreferences.h"

#include <mutex>

namespace vidmira {

RenderingSettingsState::RenderingSettingsState(AppPreferences& preferences) : preferences_(preferences)
{
    published_.sharpeningStrength = preferences.sharpeningStrength();
    published_.metalFXEnabled = preferences.metalFXEnabled();
    published_.metricsOverlayEnabled = preferences.metricsOverlayEnabled();
    published_.consoleOverlayEnabled = preferences.consoleOverlayEnabled();
    // Without this, a draw before the first change would get the struct's defaults instead of the
    // stored values.
    snapshot_ = published_;
}

void RenderingSettingsState::setSharpeningStrength(int value)
{
    threading::expectMainThread("sharpeningStrength");
    published_.sharpeningStrength = value;
    preferences_.setSharpeningStrength(published_.sharpeningStrength);
    refreshSnapshot();
}

void RenderingSettingsState::setMetalFXEnabled(bool value)
{
    threading::expectMainThread("metalFXEnabled");
    published_.metalFXEnabled = value;
    preferences_.setMetalFXEnabled(published_.metalFXEnabled);
    refreshSnapshot();
}

void RenderingSettingsState::setMetricsOverlayEnabled(bool value)
{
    threading::expectMainThread("metricsOverlayEnabled");
    published_.metricsOverlayEnabled = value;
    preferences_.setMetricsOverlayEnabled(published_.metricsOverlayEnabled);
    refreshSnapshot();
}

void RenderingSettingsState::setConsoleOverlayEnabled(bool value)
{
    threading::expectMainThread("consoleOverlayEnabled");
    published_.consoleOverlayEnabled = value;
    preferences_.setConsoleOverlayEnabled(published_.consoleOverlayEnabled);
    refreshSnapshot();
}

RenderingSettings RenderingSettingsState::snapshot() const
{
    // The return value is copied before the guard unlocks, so it never mixes two refreshes.
    std::lock_guard guard(lock_);
    return snapshot_;
}

void RenderingSettingsState::refreshSnapshot()
{
    // The lock is for snapshot_; published_ is read on the thread that writes it.
    std::lock_guard guard(lock_);
    snapshot_ = published_;
}

} // namespace vidmira
