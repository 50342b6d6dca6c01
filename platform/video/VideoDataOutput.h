#pragma once

#include "platform/video/CaptureOutput.h"
#include "platform/video/FourCharCode.h"
#include "platform/video/VideoFrame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vidmira::platform {

class SerialQueue;

// Hands a session's frames to one consumer on the consumer's serial queue. The session's
// reader thread calls deliver(); the consumer's handler runs on its queue, one frame at a
// time. With alwaysDiscardsLateFrames (the default) a frame that arrives while the
// previous one still waits for the queue replaces it, so a slow consumer sees the newest
// frame and never a backlog. Without it frames wait in order, as many as fit in
// maximumWaitingBytes; a frame that would pass that bound is discarded instead.
class VideoDataOutput : public CaptureOutput {
public:
    using FrameHandler = std::function<void(const FramePtr& frame)>;

    VideoDataOutput();
    ~VideoDataOutput() override;

    Kind kind() const override { return Kind::videoData; }

    // The pixel format frames are delivered in; the session converts into it.
    std::uint32_t pixelFormat() const;
    void setPixelFormat(std::uint32_t code);

    bool alwaysDiscardsLateFrames() const;
    void setAlwaysDiscardsLateFrames(bool discards);
    std::size_t maximumWaitingBytes() const;
    void setMaximumWaitingBytes(std::size_t bytes);

    // Without a handler and queue, frames are dropped. The queue must outlive the output's
    // pending deliveries; holding it shared sees to that.
    void setFrameHandler(FrameHandler handler, std::shared_ptr<SerialQueue> queue);

    // Producer side; any thread. The frame must be in pixelFormat().
    void deliver(FramePtr frame);

    // Frames replaced or turned away before their consumer saw them.
    std::uint64_t discardedFrameCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using VideoDataOutputPtr = std::shared_ptr<VideoDataOutput>;

} // namespace vidmira::platform
