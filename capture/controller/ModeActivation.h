#pragma once

#include "capture/controller/ActiveModeState.h"
#include "capture/controller/CaptureHealthMonitor.h"
#include "capture/controller/FramePath.h"
#include "capture/controller/SessionGraph.h"
#include "capture/controller/VideoColorState.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureFormat.h"
#include "windowsizing/MainWindowSizing.h"

#include <functional>
#include <optional>

namespace vidmira {
class AppPreferences;
} // namespace vidmira

namespace vidmira::controller {

// Putting a device and mode into use, and taking the device out of use. Main thread only.
class ModeActivation {
public:
    // What an activation publishes beside the active mode, and whether one may run.
    struct Links {
        std::function<bool()> isRecording;
        std::function<void(bool failed)> setLastActivationFailed;
        std::function<void(double fps)> setCurrentSourceFPS;
        std::function<void()> setMainWindowReady;
        std::function<void()> activeDeviceChanged;
        std::function<void()> activeFormatChanged;
        std::function<void()> activeFrameRateChanged;
    };

    // Writes activeMode, the only part that does; configures the device through graph,
    // publishes color's modes, clears framePath's frames, has health check the new mode
    // and sizes the main window through windowSizing.
    ModeActivation(AppPreferences& preferences, ActiveModeState& activeMode, VideoColorState& color,
                   FramePath& framePath, CaptureHealthMonitor& health, SessionGraph& graph,
                   MainWindowSizing& windowSizing, Links links)
        : preferences_(preferences)
        , activeMode_(activeMode)
        , color_(color)
        , framePath_(framePath)
        , health_(health)
        , graph_(graph)
        , windowSizing_(windowSizing)
        , links_(std::move(links))
    {
    }

    // Throws CaptureEngineError.
    void setActiveDevice(const platform::CaptureDevicePtr& device, const platform::CaptureFormatPtr& format,
                         std::optional<double> frameRate, bool savePreferredMode);
    // Takes the video input and output out of the session and publishes that no device
    // is in use; the session stops when no input is left.
    void removeCurrentVideoInput();

private:
    void publishActiveMode(platform::CaptureDevicePtr device, platform::CaptureFormatPtr format, double rate);

    AppPreferences& preferences_;
    ActiveModeState& activeMode_;
    VideoColorState& color_;
    FramePath& framePath_;
    CaptureHealthMonitor& health_;
    SessionGraph& graph_;
    MainWindowSizing& windowSizing_;
    const Links links_;
};

} // namespace vidmira::controller
