#pragma once

#include "platform/io/FileDescriptor.h"
#include "platform/video/VideoFrame.h"
#include "platform/video/v4l2/BgraConverter.h"
#include "platform/video/v4l2/BufferMapping.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vidmira::platform::v4l2 {

class V4l2System;

// Memory-mapped streaming from one open capture node: four driver buffers, and a reader
// thread that waits for a filled one, copies it out, gives it back to the driver at once
// and converts the copy into a BGRA frame of its own. No driver buffer is ever held past
// the copy, so a slow consumer never starves the driver.
class V4l2Stream {
public:
    using FrameSink = std::function<void(FramePtr frame)>;
    // Called once, from the reader thread, when streaming ends without stop(): error is the
    // errno (ENODEV when the node vanished). It must only hand the news on.
    using EndHandler = std::function<void(int error)>;

    static constexpr std::uint32_t bufferCount = 4;

    V4l2Stream(V4l2System& system, int fd, SourceLayout layout, FrameSink sink, EndHandler onEnd);
    ~V4l2Stream();
    V4l2Stream(const V4l2Stream&) = delete;
    V4l2Stream& operator=(const V4l2Stream&) = delete;

    // Requests and maps the buffers, queues them and turns streaming on: 0, or -errno with
    // everything released again.
    int start();
    // Ends the reader and releases the buffers; safe to call twice, never from the sink.
    void stop();

    bool isStreaming() const { return started_; }
    const SourceLayout& layout() const { return layout_; }

    std::uint64_t deliveredFrames() const { return delivered_.load(); }
    // Buffers dropped because their JPEG was corrupt or the driver flagged them bad.
    std::uint64_t corruptFrames() const { return corrupt_.load(); }

private:
    void run();
    void release();
    bool readOne(BgraConverter& converter, std::vector<std::uint8_t>& scratch, bool hangUp);
    void end(int error);

    V4l2System& system_;
    const int fd_;
    const SourceLayout layout_;
    FrameSink sink_;
    EndHandler onEnd_;
    std::vector<BufferMapping> mappings_;
    FileDescriptor wakeFd_;
    bool started_ = false;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> corrupt_{0};
};

} // namespace vidmira::platform::v4l2
