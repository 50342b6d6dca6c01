#include "platform/video/v4l2/V4l2CaptureDevice.h"

#include "platform/log/PlatformLog.h"
#include "platform/video/v4l2/BgraConverter.h"
#include "platform/video/v4l2/DeviceIdentity.h"
#include "platform/video/v4l2/V4l2CaptureInput.h"
#include "platform/video/v4l2/V4l2FourCC.h"
#include "platform/video/v4l2/V4l2System.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>

namespace vidmira::platform::v4l2 {
namespace {

std::string errnoText(int error)
{
    return std::strerror(error);
}

bool getFormat(V4l2System& system, int fd, v4l2_pix_format& pix)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (system.ioctl(fd, VIDIOC_G_FMT, &format) != 0)
        return false;
    pix = format.fmt.pix;
    return true;
}

// The interval the driver holds, when it has interval control at all.
std::optional<V4l2Fraction> getInterval(V4l2System& system, int fd)
{
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (system.ioctl(fd, VIDIOC_G_PARM, &parm) != 0)
        return std::nullopt;
    const auto& t = parm.parm.capture.timeperframe;
    if (t.numerator == 0 || t.denominator == 0)
        return std::nullopt;
    return V4l2Fraction{t.numerator, t.denominator};
}

// Only a driver that reports V4L2_CAP_TIMEPERFRAME takes a frame interval; one whose rate
// follows its input answers S_PARM with an error or ignores it, and what it holds is read back.
bool intervalSettable(V4l2System& system, int fd)
{
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return system.ioctl(fd, VIDIOC_G_PARM, &parm) == 0 && (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0;
}

// Another program that streams from the node makes a format change fail with EBUSY. Setting
// the format the driver already holds finds that out without changing anything.
// 1/30 and 2/60 are one interval.
bool sameDuration(V4l2Fraction a, V4l2Fraction b)
{
    return std::uint64_t(a.numerator) * b.denominator == std::uint64_t(b.numerator) * a.denominator;
}

int probeBusy(V4l2System& system, int fd)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (system.ioctl(fd, VIDIOC_G_FMT, &format) != 0)
        return 0;
    const int error = system.ioctl(fd, VIDIOC_S_FMT, &format);
    return error == -EBUSY ? EBUSY : 0;
}

bool intervalWithin(const V4l2CaptureFormat& format, V4l2Fraction interval)
{
    const double seconds = interval.seconds();
    for (const auto& range : format.driverFormat().intervals)
        if (seconds >= range.minFrameDuration.seconds() - 1e-9 && seconds <= range.maxFrameDuration.seconds() + 1e-9)
            return true;
    return false;
}

} // namespace

V4l2CaptureDevice::V4l2CaptureDevice(V4l2System& system, VideoNodeRecord node, V4l2NodeInfo info)
    : system_(system), node_(std::move(node)), info_(std::move(info)), uniqueID_(uniqueIDFor(node_))
{
    std::lock_guard lock(mutex_);
    ScopedNode open(system_, node_.devNode);
    if (!open.isOpen())
        return;
    enumerateFormatsLocked(open.fd());
    readDriverStateLocked(open.fd());
}

V4l2CaptureDevice::~V4l2CaptureDevice()
{
    std::lock_guard lock(mutex_);
    stopStreamLocked();
}

std::string V4l2CaptureDevice::localizedName() const
{
    if (!info_.card.empty())
        return info_.card;
    return node_.productName.empty() ? node_.devNode : node_.productName;
}

std::string V4l2CaptureDevice::modelID() const
{
    return modelIDFor(node_);
}

std::uint32_t V4l2CaptureDevice::transportType() const
{
    return transportFor(node_);
}

void V4l2CaptureDevice::enumerateFormatsLocked(int fd) const
{
    for (auto& description : enumerateFormats(system_, fd)) {
        // Only what can reach the video data output as BGRA is offered: a format chosen as
        // the best mode that then delivers nothing would leave the picture black.
        if (!BgraConverter::canConvert(description.v4l2PixelFormat))
            continue;
        // A format that stays offered stays the same object.
        if (!formatMatchingLocked(description.v4l2PixelFormat, description.width, description.height))
            formats_.push_back(std::make_shared<const V4l2CaptureFormat>(std::move(description)));
    }
}

void V4l2CaptureDevice::readDriverStateLocked(int fd)
{
    v4l2_pix_format pix{};
    if (getFormat(system_, fd, pix))
        active_ = formatMatchingLocked(pix.pixelformat, pix.width, pix.height);
    if (auto interval = getInterval(system_, fd))
        interval_ = *interval;
    if (active_ && !active_->supportedColorSpaces().empty())
        colorSpace_ = active_->supportedColorSpaces().front();
}

V4l2CaptureFormatPtr V4l2CaptureDevice::formatMatchingLocked(std::uint32_t pixelFormat, std::uint32_t width,
                                                             std::uint32_t height) const
{
    for (const auto& format : formats_)
        if (format->matches(pixelFormat, width, height))
            return format;
    return nullptr;
}

std::vector<CaptureFormatPtr> V4l2CaptureDevice::formats() const
{
    std::lock_guard lock(mutex_);
    if (formats_.empty() && connected_) {
        // Some devices list their formats only a moment after they appear: ask again.
        const int fd = configurationFdLocked();
        if (fd >= 0) {
            enumerateFormatsLocked(fd);
        } else {
            ScopedNode open(system_, node_.devNode);
            if (open.isOpen())
                enumerateFormatsLocked(open.fd());
        }
    }
    return {formats_.begin(), formats_.end()};
}

int V4l2CaptureDevice::configurationFdLocked() const
{
    if (streamFd_ >= 0)
        return streamFd_;
    if (controlFd_.valid())
        return controlFd_.get();
    return inputFds_.empty() ? -1 : *inputFds_.rbegin();
}

std::optional<CaptureError> V4l2CaptureDevice::lockForConfiguration()
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return captureErrorFromErrno(ENODEV);
    if (lockDepth_ == 0 && streamFd_ < 0) {
        int fd = configurationFdLocked();
        V4l2System::Opened opened;
        if (fd < 0) {
            opened = system_.open(node_.devNode);
            if (!opened.fd.valid())
                return captureErrorFromErrno(opened.error);
            fd = opened.fd.get();
        }
        if (const int busy = probeBusy(system_, fd))
            return captureErrorFromErrno(busy);
        if (opened.fd.valid())
            controlFd_ = std::move(opened.fd);
    }
    ++lockDepth_;
    return std::nullopt;
}

void V4l2CaptureDevice::unlockForConfiguration()
{
    std::lock_guard lock(mutex_);
    if (lockDepth_ == 0 || --lockDepth_ > 0)
        return;
    applyPendingLocked();
    controlFd_.reset();
}

CaptureFormatPtr V4l2CaptureDevice::activeFormat() const
{
    std::lock_guard lock(mutex_);
    return pendingFormat_ ? pendingFormat_ : active_;
}

void V4l2CaptureDevice::setActiveFormat(CaptureFormatPtr format)
{
    std::lock_guard lock(mutex_);
    auto own = std::dynamic_pointer_cast<const V4l2CaptureFormat>(format);
    if (!own || std::find(formats_.begin(), formats_.end(), own) == formats_.end()) {
        logLine("Capture device " + localizedName() + " ignored a format it does not offer.");
        return;
    }
    if (lockDepth_ == 0) {
        logLine("Capture device " + localizedName() + " ignored a format change without the configuration lock.");
        return;
    }
    pendingFormat_ = own;
}

MediaDuration V4l2CaptureDevice::activeMinFrameDuration() const
{
    std::lock_guard lock(mutex_);
    return durationOf(pendingInterval_ ? *pendingInterval_ : interval_);
}

// V4L2 holds one frame interval, so the shortest and longest frame duration are the same.
MediaDuration V4l2CaptureDevice::activeMaxFrameDuration() const
{
    return activeMinFrameDuration();
}

void V4l2CaptureDevice::setActiveMinFrameDuration(MediaDuration duration)
{
    std::lock_guard lock(mutex_);
    const auto interval = intervalOf(duration);
    if (lockDepth_ == 0 || interval.numerator == 0) {
        logLine("Capture device " + localizedName() + " ignored a frame duration change.");
        return;
    }
    pendingInterval_ = interval;
}

void V4l2CaptureDevice::setActiveMaxFrameDuration(MediaDuration duration)
{
    // The one interval follows the shortest duration; a longest duration alone sets it too.
    {
        std::lock_guard lock(mutex_);
        if (pendingInterval_)
            return;
    }
    setActiveMinFrameDuration(duration);
}

CaptureColorSpace V4l2CaptureDevice::activeColorSpace() const
{
    std::lock_guard lock(mutex_);
    return colorSpace_;
}

// A V4L2 capture driver reports its colour space rather than taking one, and a format's
// supported spaces are the one it reports: choosing among them changes nothing on the node.
void V4l2CaptureDevice::setActiveColorSpace(CaptureColorSpace space)
{
    std::lock_guard lock(mutex_);
    colorSpace_ = space;
}

void V4l2CaptureDevice::applyPendingLocked()
{
    // Only what differs from what is in force reaches the driver: any change stops and
    // restarts the stream, a visible blackout on a capture dongle. A new format keeps its
    // interval request, since the driver may reset the interval with the format.
    if (pendingFormat_ && pendingFormat_ == active_)
        pendingFormat_ = nullptr;
    if (!pendingFormat_ && pendingInterval_ && sameDuration(*pendingInterval_, interval_))
        pendingInterval_.reset();
    if (!pendingFormat_ && !pendingInterval_)
        return;
    const int fd = configurationFdLocked();
    auto format = std::exchange(pendingFormat_, nullptr);
    auto interval = std::exchange(pendingInterval_, std::nullopt);
    if (fd < 0)
        return;
    const bool restart = stream_ != nullptr;
    stopStreamLocked();

    if (format) {
        const auto& wanted = format->driverFormat();
        v4l2_format request{};
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.fmt.pix.pixelformat = wanted.v4l2PixelFormat;
        request.fmt.pix.width = wanted.width;
        request.fmt.pix.height = wanted.height;
        request.fmt.pix.field = V4L2_FIELD_ANY;
        if (const int error = system_.ioctl(fd, VIDIOC_S_FMT, &request); error != 0) {
            logLine("Capture device " + localizedName() + " refused the format " + std::to_string(wanted.width) + "x"
                    + std::to_string(wanted.height) + " " + v4l2FourCCText(wanted.v4l2PixelFormat) + ": "
                    + errnoText(-error));
        } else {
            const auto& granted = request.fmt.pix;
            active_ = formatMatchingLocked(granted.pixelformat, granted.width, granted.height);
            if (!active_)
                logLine("Capture device " + localizedName() + " granted " + std::to_string(granted.width) + "x"
                        + std::to_string(granted.height) + " " + v4l2FourCCText(granted.pixelformat)
                        + ", a format it does not list.");
            // Keep the interval when the new format offers it, else take the new format's fastest.
            if (!interval && active_ && !intervalWithin(*active_, interval_) && !active_->driverFormat().intervals.empty())
                interval = active_->driverFormat().intervals.front().minFrameDuration;
        }
    }
    if (interval && intervalSettable(system_, fd)) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe = {interval->numerator, interval->denominator};
        if (const int error = system_.ioctl(fd, VIDIOC_S_PARM, &parm); error != 0)
            logLine("Capture device " + localizedName() + " refused the frame interval "
                    + std::to_string(interval->numerator) + "/" + std::to_string(interval->denominator) + ": "
                    + errnoText(-error));
    }
    // Whatever was asked, the driver's answer is what holds.
    if (auto granted = getInterval(system_, fd))
        interval_ = *granted;
    else if (interval)
        // A driver without interval control tells nothing back; without this the rate in
        // force would read as none, and the device would look forever off its mode.
        interval_ = *interval;

    if (restart) {
        if (const int error = startStreamLocked(); error != 0)
            logLine("Capture device " + localizedName() + " could not restart streaming: " + errnoText(-error));
    }
}

CaptureResult<std::shared_ptr<CaptureInput>> V4l2CaptureDevice::makeInput()
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return captureErrorFromErrno(ENODEV);
    auto opened = system_.open(node_.devNode);
    if (!opened.fd.valid())
        return captureErrorFromErrno(opened.error);
    // While the lock's own descriptor or a stream holds the node, a probe from here would
    // only find our own hold.
    if (!controlFd_.valid() && streamFd_ < 0) {
        if (const int busy = probeBusy(system_, opened.fd.get()))
            return captureErrorFromErrno(busy);
    }
    inputFds_.insert(opened.fd.get());
    return std::shared_ptr<CaptureInput>(
        std::make_shared<V4l2CaptureInput>(shared_from_this(), std::move(opened.fd)));
}

bool V4l2CaptureDevice::isConnected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

void V4l2CaptureDevice::markDisconnected()
{
    std::lock_guard lock(mutex_);
    connected_ = false;
    stopStreamLocked();
}

int V4l2CaptureDevice::startStreaming(int fd, V4l2Stream::FrameSink sink, V4l2Stream::EndHandler onEnd)
{
    std::lock_guard lock(mutex_);
    if (!connected_)
        return -ENODEV;
    if (streamFd_ >= 0 && streamFd_ != fd)
        return -EBUSY;
    stopStreamLocked();
    streamFd_ = fd;
    sink_ = std::move(sink);
    onEnd_ = std::move(onEnd);
    const int error = startStreamLocked();
    if (error != 0) {
        streamFd_ = -1;
        sink_ = nullptr;
        onEnd_ = nullptr;
    }
    return error;
}

int V4l2CaptureDevice::startStreamLocked()
{
    v4l2_pix_format pix{};
    if (!getFormat(system_, streamFd_, pix))
        return -EIO;
    if (!BgraConverter::canConvert(pix.pixelformat))
        return -EINVAL;
    SourceLayout layout{pix.pixelformat, pix.width, pix.height, pix.bytesperline,
                        {pix.colorspace, pix.xfer_func, pix.ycbcr_enc, pix.quantization}};
    // The stream logs its end once and hands it to the session; a vanished node is also
    // reported by udev.
    stream_ = std::make_unique<V4l2Stream>(system_, streamFd_, layout, sink_, onEnd_);
    const int error = stream_->start();
    if (error != 0)
        stream_.reset();
    return error;
}

void V4l2CaptureDevice::stopStreamLocked()
{
    if (!stream_)
        return;
    stream_->stop();
    corruptOfEarlierStreams_ += stream_->corruptFrames();
    stream_.reset();
}

void V4l2CaptureDevice::stopStreaming(int fd)
{
    std::lock_guard lock(mutex_);
    if (streamFd_ != fd)
        return;
    stopStreamLocked();
    streamFd_ = -1;
    sink_ = nullptr;
    onEnd_ = nullptr;
}

bool V4l2CaptureDevice::isStreaming() const
{
    std::lock_guard lock(mutex_);
    return stream_ != nullptr;
}

void V4l2CaptureDevice::inputClosed(int fd)
{
    stopStreaming(fd);
    std::lock_guard lock(mutex_);
    inputFds_.erase(fd);
}

std::uint64_t V4l2CaptureDevice::corruptFrames() const
{
    std::lock_guard lock(mutex_);
    return corruptOfEarlierStreams_ + (stream_ ? stream_->corruptFrames() : 0);
}

} // namespace vidmira::platform::v4l2
