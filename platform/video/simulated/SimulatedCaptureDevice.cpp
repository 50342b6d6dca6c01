#include "platform/video/simulated/SimulatedCaptureDevice.h"

#include "platform/log/PlatformLog.h"
#include "platform/time/Clock.h"
#include "platform/video/CaptureInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vidmira::platform::simulated {

FramePainter solidColor(std::uint32_t bgra)
{
    return [bgra](VideoFrame& frame, std::uint64_t) {
        const std::uint8_t pixel[4] = {std::uint8_t(bgra >> 24), std::uint8_t(bgra >> 16), std::uint8_t(bgra >> 8),
                                       std::uint8_t(bgra)};
        for (int y = 0; y < frame.height(); ++y) {
            std::uint8_t* row = frame.mutablePlane(0) + std::size_t(y) * frame.stride(0);
            for (int x = 0; x < frame.width(); ++x)
                std::memcpy(row + std::size_t(x) * 4, pixel, 4);
        }
    };
}

FramePainter colorBars()
{
    static constexpr std::uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    return [](VideoFrame& frame, std::uint64_t index) {
        for (int y = 0; y < frame.height(); ++y) {
            std::uint8_t* row = frame.mutablePlane(0) + std::size_t(y) * frame.stride(0);
            for (int x = 0; x < frame.width(); ++x) {
                const auto& bar = bars[(std::size_t(x) * 8 / std::size_t(std::max(frame.width(), 1)) + index) % 8];
                std::uint8_t* pixel = row + std::size_t(x) * 4;
                pixel[0] = bar[0];
                pixel[1] = bar[1];
                pixel[2] = bar[2];
                pixel[3] = 255;
            }
        }
    };
}

SimulatedCaptureDevice::SimulatedCaptureDevice(SimulatedDeviceSpec spec)
    : spec_(std::move(spec)), formats_(makeFormats(spec_.formats)), painter_(solidColor(0x808080FF))
{
}

std::vector<CaptureFormatPtr> SimulatedCaptureDevice::makeFormats(
    const std::vector<CaptureFormatDescription>& descriptions)
{
    std::vector<CaptureFormatPtr> formats;
    for (const auto& description : descriptions)
        formats.push_back(std::make_shared<const CaptureFormat>(description));
    return formats;
}

std::vector<CaptureFormatPtr> SimulatedCaptureDevice::formats() const
{
    std::lock_guard lock(mutex_);
    return formats_;
}

std::optional<CaptureError> SimulatedCaptureDevice::lockForConfiguration()
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return captureErrorFromErrno(ENODEV);
    if (lockError_)
        return lockError_;
    ++lockDepth_;
    ++lockCount_;
    return std::nullopt;
}

void SimulatedCaptureDevice::unlockForConfiguration()
{
    std::lock_guard lock(mutex_);
    if (lockDepth_ > 0)
        --lockDepth_;
}

bool SimulatedCaptureDevice::mayConfigure(const char* what) const
{
    if (lockDepth_ > 0)
        return true;
    logLine(std::string("Simulated device ignored ") + what + " without the configuration lock.");
    return false;
}

MediaDuration SimulatedCaptureDevice::granted(MediaDuration asked) const
{
    if (grantedRate_ && *grantedRate_ > 0)
        return MediaDuration::fromSeconds(1.0 / *grantedRate_, 1'000'000);
    return asked;
}

CaptureFormatPtr SimulatedCaptureDevice::activeFormat() const
{
    std::lock_guard lock(mutex_);
    return activeFormat_;
}

void SimulatedCaptureDevice::setActiveFormat(CaptureFormatPtr format)
{
    std::lock_guard lock(mutex_);
    if (!mayConfigure("a format change"))
        return;
    activeFormat_ = std::move(format);
    ++changeCount_;
}

MediaDuration SimulatedCaptureDevice::activeMinFrameDuration() const
{
    std::lock_guard lock(mutex_);
    return activeMin_;
}

void SimulatedCaptureDevice::setActiveMinFrameDuration(MediaDuration duration)
{
    std::lock_guard lock(mutex_);
    if (!mayConfigure("a frame duration change"))
        return;
    activeMin_ = granted(duration);
    ++changeCount_;
}

MediaDuration SimulatedCaptureDevice::activeMaxFrameDuration() const
{
    std::lock_guard lock(mutex_);
    return activeMax_;
}

void SimulatedCaptureDevice::setActiveMaxFrameDuration(MediaDuration duration)
{
    std::lock_guard lock(mutex_);
    if (!mayConfigure("a frame duration change"))
        return;
    activeMax_ = granted(duration);
    ++changeCount_;
}

CaptureColorSpace SimulatedCaptureDevice::activeColorSpace() const
{
    std::lock_guard lock(mutex_);
    return activeColorSpace_;
}

void SimulatedCaptureDevice::setActiveColorSpace(CaptureColorSpace space)
{
    std::lock_guard lock(mutex_);
    if (!mayConfigure("a colour space change"))
        return;
    activeColorSpace_ = space;
    ++changeCount_;
}

CaptureResult<std::shared_ptr<CaptureInput>> SimulatedCaptureDevice::makeInput()
{
    {
        std::lock_guard lock(mutex_);
        if (!connected_)
            return captureErrorFromErrno(ENODEV);
        if (inputError_)
            return *inputError_;
    }
    return std::make_shared<CaptureInput>(shared_from_this());
}

void SimulatedCaptureDevice::setFormats(const std::vector<CaptureFormatDescription>& formats)
{
    auto made = makeFormats(formats);
    std::lock_guard lock(mutex_);
    formats_ = std::move(made);
}

void SimulatedCaptureDevice::setFormatsAfter(double delaySeconds, std::vector<CaptureFormatDescription> formats)
{
    std::weak_ptr<SimulatedCaptureDevice> weak = weak_from_this();
    processClock().schedule(delaySeconds, [weak, formats = std::move(formats)] {
        if (auto device = weak.lock())
            device->setFormats(formats);
    });
}

void SimulatedCaptureDevice::refuseLock(std::optional<CaptureError> error)
{
    std::lock_guard lock(mutex_);
    lockError_ = std::move(error);
}

void SimulatedCaptureDevice::failInputCreation(std::optional<CaptureError> error)
{
    std::lock_guard lock(mutex_);
    inputError_ = std::move(error);
}

void SimulatedCaptureDevice::setRefusedBySession(bool refused)
{
    std::lock_guard lock(mutex_);
    refusedBySession_ = refused;
}

bool SimulatedCaptureDevice::isRefusedBySession() const
{
    std::lock_guard lock(mutex_);
    return refusedBySession_;
}

void SimulatedCaptureDevice::stopFrames(bool stopped)
{
    std::lock_guard lock(mutex_);
    framesStopped_ = stopped;
}

void SimulatedCaptureDevice::grantFrameRate(std::optional<double> rate)
{
    std::lock_guard lock(mutex_);
    grantedRate_ = rate;
    if (rate && *rate > 0)
        activeMin_ = activeMax_ = MediaDuration::fromSeconds(1.0 / *rate, 1'000'000);
}

void SimulatedCaptureDevice::deliverFrameSize(std::optional<std::pair<int, int>> size)
{
    std::lock_guard lock(mutex_);
    frameSize_ = size;
}

void SimulatedCaptureDevice::setPainter(FramePainter painter)
{
    std::lock_guard lock(mutex_);
    painter_ = std::move(painter);
}

void SimulatedCaptureDevice::setColorTags(FrameColorTags tags)
{
    std::lock_guard lock(mutex_);
    colorTags_ = std::move(tags);
}

int SimulatedCaptureDevice::lockCount() const
{
    std::lock_guard lock(mutex_);
    return lockCount_;
}

int SimulatedCaptureDevice::configurationChangeCount() const
{
    std::lock_guard lock(mutex_);
    return changeCount_;
}

bool SimulatedCaptureDevice::isLocked() const
{
    std::lock_guard lock(mutex_);
    return lockDepth_ > 0;
}

bool SimulatedCaptureDevice::isConnected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

void SimulatedCaptureDevice::markDisconnected()
{
    std::lock_guard lock(mutex_);
    connected_ = false;
}

SimulatedCaptureDevice::FrameRecipe SimulatedCaptureDevice::frameRecipe() const
{
    std::lock_guard lock(mutex_);
    FrameRecipe recipe;
    const double seconds = activeMin_.seconds();
    if (seconds > 0)
        recipe.interval = seconds;
    if (!connected_ || framesStopped_)
        return recipe;
    if (frameSize_) {
        recipe.width = frameSize_->first;
        recipe.height = frameSize_->second;
    } else if (activeFormat_) {
        recipe.width = activeFormat_->width();
        recipe.height = activeFormat_->height();
    }
    recipe.produce = recipe.width > 0 && recipe.height > 0;
    recipe.painter = painter_;
    recipe.colorTags = colorTags_;
    return recipe;
}

} // namespace vidmira::platform::simulated
