#include "platform/video/v4l2/V4l2CaptureSession.h"

#include "platform/log/PlatformLog.h"
#include "platform/video/CaptureSessionPreset.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/v4l2/V4l2CaptureDevice.h"
#include "platform/video/v4l2/V4l2CaptureInput.h"
#include "platform/dispatch/Mutex.h"

#include <algorithm>
#include <cstring>

namespace vidmira::platform::v4l2 {

// The outputs as the reader thread sees them, behind a lock of their own so that the
// reader never waits for the session's.
struct V4l2CaptureSession::Fanout {
    threading::Mutex mutex{"V4l2CaptureSession.fanout", "V4l2CaptureSession.mutex"};
    std::vector<std::shared_ptr<VideoDataOutput>> outputs;
    RuntimeErrorHandler onRuntimeError;
    std::atomic<bool> warnedAboutFormat{false};

    void fail(int error)
    {
        RuntimeErrorHandler handler;
        {
            std::lock_guard lock(mutex);
            handler = onRuntimeError;
        }
        if (handler)
            handler(captureErrorFromErrno(error));
    }

    void set(const std::vector<CaptureOutputPtr>& all)
    {
        std::vector<std::shared_ptr<VideoDataOutput>> video;
        for (const auto& output : all)
            if (auto data = std::dynamic_pointer_cast<VideoDataOutput>(output))
                video.push_back(std::move(data));
        std::lock_guard lock(mutex);
        outputs = std::move(video);
    }

    void deliver(const FramePtr& frame)
    {
        std::vector<std::shared_ptr<VideoDataOutput>> targets;
        {
            std::lock_guard lock(mutex);
            targets = outputs;
        }
        for (const auto& output : targets) {
            if (output->pixelFormat() == frame->pixelFormat())
                output->deliver(frame);
            else if (!warnedAboutFormat.exchange(true))
                logLine("A video data output asks for a pixel format the V4L2 layer does not produce; it gets no frames.");
        }
    }
};

V4l2CaptureSession::V4l2CaptureSession() : preset_(sessionpreset::high), fanout_(std::make_shared<Fanout>()) {}

V4l2CaptureSession::~V4l2CaptureSession()
{
    stopRunning();
}

std::vector<CaptureInputPtr> V4l2CaptureSession::inputs() const
{
    std::lock_guard lock(mutex_);
    std::vector<CaptureInputPtr> live;
    for (const auto& input : inputs_)
        if (isLive(input))
            live.push_back(input);
    return live;
}

// An input whose node has vanished can never deliver again: it leaves the session, so that
// the same device plugged in again (a new device object) is opened anew instead of being
// taken for the dead input by its uniqueID.
bool V4l2CaptureSession::isLive(const CaptureInputPtr& input)
{
    auto own = std::dynamic_pointer_cast<V4l2CaptureInput>(input);
    return own && own->v4l2Device().isConnected();
}

void V4l2CaptureSession::pruneVanishedLocked()
{
    std::erase_if(inputs_, [](const CaptureInputPtr& input) { return !isLive(input); });
}

std::vector<CaptureOutputPtr> V4l2CaptureSession::outputs() const
{
    std::lock_guard lock(mutex_);
    return outputs_;
}

std::shared_ptr<V4l2CaptureInput> V4l2CaptureSession::firstVideoInputLocked() const
{
    for (const auto& input : inputs_)
        if (input->hasMediaType(MediaType::video) && isLive(input))
            return std::dynamic_pointer_cast<V4l2CaptureInput>(input);
    return nullptr;
}

bool V4l2CaptureSession::canAddInput(const CaptureInputPtr& input) const
{
    auto own = std::dynamic_pointer_cast<V4l2CaptureInput>(input);
    if (!own || !own->v4l2Device().isConnected())
        return false;
    std::lock_guard lock(mutex_);
    if (std::find(inputs_.begin(), inputs_.end(), input) != inputs_.end())
        return false;
    // One node streams into one session.
    return !firstVideoInputLocked();
}

void V4l2CaptureSession::addInput(CaptureInputPtr input)
{
    if (!canAddInput(input))
        return;
    std::lock_guard lock(mutex_);
    inputs_.push_back(std::move(input));
    reconcileLocked();
}

void V4l2CaptureSession::removeInput(const CaptureInputPtr& input)
{
    std::lock_guard lock(mutex_);
    std::erase(inputs_, input);
    reconcileLocked();
}

bool V4l2CaptureSession::canAddOutput(const CaptureOutputPtr& output) const
{
    std::lock_guard lock(mutex_);
    return output && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void V4l2CaptureSession::addOutput(CaptureOutputPtr output)
{
    if (!canAddOutput(output))
        return;
    std::lock_guard lock(mutex_);
    outputs_.push_back(std::move(output));
    reconcileLocked();
}

void V4l2CaptureSession::removeOutput(const CaptureOutputPtr& output)
{
    std::lock_guard lock(mutex_);
    std::erase(outputs_, output);
    reconcileLocked();
}

// V4L2 has no presets; the value is kept for diagnostics and the size comes from the format.
bool V4l2CaptureSession::canSetPreset(const std::string& preset) const
{
    return !preset.empty();
}

std::string V4l2CaptureSession::preset() const
{
    std::lock_guard lock(mutex_);
    return preset_;
}

void V4l2CaptureSession::setPreset(const std::string& preset)
{
    if (!canSetPreset(preset))
        return;
    std::lock_guard lock(mutex_);
    preset_ = preset;
}

void V4l2CaptureSession::beginConfiguration()
{
    std::lock_guard lock(mutex_);
    ++depth_;
}

void V4l2CaptureSession::commitConfiguration()
{
    std::lock_guard lock(mutex_);
    if (depth_ > 0)
        --depth_;
    reconcileLocked();
}

void V4l2CaptureSession::startRunning()
{
    std::lock_guard lock(mutex_);
    if (running_)
        return;
    running_ = true;
    reconcileLocked();
}

void V4l2CaptureSession::stopRunning()
{
    std::lock_guard lock(mutex_);
    if (!running_)
        return;
    running_ = false;
    reconcileLocked();
}

bool V4l2CaptureSession::isRunning() const
{
    return running_;
}

void V4l2CaptureSession::setRuntimeErrorHandler(RuntimeErrorHandler handler)
{
    std::lock_guard lock(fanout_->mutex);
    fanout_->onRuntimeError = std::move(handler);
}

// Makes the stream match the graph: the first video input streams while the session runs.
// The reader thread never takes this session's lock, so stopping it under the lock is safe.
void V4l2CaptureSession::reconcileLocked()
{
    if (depth_ > 0)
        return;
    pruneVanishedLocked();
    fanout_->set(outputs_);
    auto wanted = running_ ? firstVideoInputLocked() : nullptr;
    if (wanted == streaming_)
        return;
    if (streaming_) {
        streaming_->v4l2Device().stopStreaming(streaming_->fd());
        streaming_.reset();
    }
    if (!wanted)
        return;
    std::weak_ptr<Fanout> fanout = fanout_;
    const int error = wanted->v4l2Device().startStreaming(
        wanted->fd(),
        [fanout](FramePtr frame) {
            if (auto alive = fanout.lock())
                alive->deliver(frame);
        },
        [fanout](int ended) {
            if (auto alive = fanout.lock())
                alive->fail(ended);
        });
    if (error != 0) {
        logLine("Capture session could not start streaming from " + wanted->v4l2Device().localizedName() + ": "
                + std::strerror(-error));
        return;
    }
    streaming_ = std::move(wanted);
}

} // namespace vidmira::platform::v4l2
