#pragma once

#include "platform/video/CaptureDevice.h"
#include "platform/video/VideoFrame.h"
#include "platform/dispatch/Mutex.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidmira::platform::simulated {

// Fills a frame's pixels; index counts the frames the device produced.
using FramePainter = std::function<void(VideoFrame& frame, std::uint64_t index)>;

FramePainter solidColor(std::uint32_t bgra); // 0xBBGGRRAA in memory order B, G, R, A
FramePainter colorBars(); // eight vertical bars, shifted by one bar per frame

struct SimulatedDeviceSpec {
    std::string uniqueID;
    std::string localizedName;
    std::string manufacturer = "Vidmira Test";
    std::string modelID = "SIM:0001";
    std::uint32_t transportType = transport::usb;
    std::vector<CaptureFormatDescription> formats;
};

// A capture device scripted by a test. Its frames are produced by the session that
// streams from it (SimulatedCaptureSession); the knobs below shape them and inject the
// failures real devices show.
class SimulatedCaptureDevice final : public CaptureDevice,
                                     public std::enable_shared_from_this<SimulatedCaptureDevice> {
public:
    explicit SimulatedCaptureDevice(SimulatedDeviceSpec spec);

    const SimulatedDeviceSpec& spec() const { return spec_; }

    std::string uniqueID() const override { return spec_.uniqueID; }
    std::string localizedName() const override { return spec_.localizedName; }
    std::string manufacturer() const override { return spec_.manufacturer; }
    std::string modelID() const override { return spec_.modelID; }
    std::uint32_t transportType() const override { return spec_.transportType; }
    bool hasMediaType(MediaType type) const override { return type == MediaType::video; }

    std::vector<CaptureFormatPtr> formats() const override;

    std::optional<CaptureError> lockForConfiguration() override;
    void unlockForConfiguration() override;

    CaptureFormatPtr activeFormat() const override;
    void setActiveFormat(CaptureFormatPtr format) override;
    MediaDuration activeMinFrameDuration() const override;
    void setActiveMinFrameDuration(MediaDuration duration) override;
    MediaDuration activeMaxFrameDuration() const override;
    void setActiveMaxFrameDuration(MediaDuration duration) override;
    CaptureColorSpace activeColorSpace() const override;
    void setActiveColorSpace(CaptureColorSpace space) override;

    CaptureResult<std::shared_ptr<CaptureInput>> makeInput() override;

    // --- Scripting -------------------------------------------------------------------

    // Replaces the offered formats with new objects.
    void setFormats(const std::vector<CaptureFormatDescription>& formats);
    // The formats appear delaySeconds of the process clock from now (until then the
    // current list stays, often an empty one).
    void setFormatsAfter(double delaySeconds, std::vector<CaptureFormatDescription> formats);

    // Every lock fails with error while set.
    void refuseLock(std::optional<CaptureError> error);
    // makeInput fails with error while set.
    void failInputCreation(std::optional<CaptureError> error);
    // Sessions refuse this device's inputs while set.
    void setRefusedBySession(bool refused);
    bool isRefusedBySession() const;

    // The device keeps its stream but no frame comes while set.
    void stopFrames(bool stopped);
    // The device runs at rate whatever duration it is asked for, and reports it.
    void grantFrameRate(std::optional<double> rate);
    // Frames of this size instead of the active format's.
    void deliverFrameSize(std::optional<std::pair<int, int>> size);
    void setPainter(FramePainter painter);
    void setColorTags(FrameColorTags tags);

    // --- What the device saw ---------------------------------------------------------

    int lockCount() const;             // successful locks so far
    int configurationChangeCount() const; // setters called under the lock
    bool isLocked() const;
    bool isConnected() const;

    // Used by the simulated system and session.
    void markDisconnected();
    struct FrameRecipe {
        bool produce = false;
        int width = 0;
        int height = 0;
        double interval = 1.0 / 30.0;
        FramePainter painter;
        FrameColorTags colorTags;
    };
    FrameRecipe frameRecipe() const;

private:
    static std::vector<CaptureFormatPtr> makeFormats(const std::vector<CaptureFormatDescription>& descriptions);
    bool mayConfigure(const char* what) const; // under mutex_
    MediaDuration granted(MediaDuration asked) const; // under mutex_

    const SimulatedDeviceSpec spec_;
    mutable threading::Mutex mutex_{"SimulatedCaptureDevice.mutex"};
    std::vector<CaptureFormatPtr> formats_;
    std::optional<CaptureError> lockError_;
    std::optional<CaptureError> inputError_;
    bool refusedBySession_ = false;
    bool framesStopped_ = false;
    std::optional<double> grantedRate_;
    std::optional<std::pair<int, int>> frameSize_;
    FramePainter painter_;
    FrameColorTags colorTags_;
    int lockDepth_ = 0;
    int lockCount_ = 0;
    int changeCount_ = 0;
    bool connected_ = true;
    CaptureFormatPtr activeFormat_;
    MediaDuration activeMin_;
    MediaDuration activeMax_;
    CaptureColorSpace activeColorSpace_ = CaptureColorSpace::sRGB;
};

using SimulatedCaptureDevicePtr = std::shared_ptr<SimulatedCaptureDevice>;

} // namespace vidmira::platform::simulated
