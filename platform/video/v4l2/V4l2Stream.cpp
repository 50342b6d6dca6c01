#include "platform/video/v4l2/V4l2Stream.h"

#include "platform/log/PlatformLog.h"
#include "platform/time/Clock.h"
#include "platform/video/v4l2/V4l2System.h"

#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <pthread.h>

namespace vidmira::platform::v4l2 {

V4l2Stream::V4l2Stream(V4l2System& system, int fd, SourceLayout layout, FrameSink sink, EndHandler onEnd)
    : system_(system), fd_(fd), layout_(layout), sink_(std::move(sink)), onEnd_(std::move(onEnd))
{
}

V4l2Stream::~V4l2Stream()
{
    stop();
}

int V4l2Stream::start()
{
    if (started_)
        return 0;
    v4l2_requestbuffers request{};
    request.count = bufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (int error = system_.ioctl(fd_, VIDIOC_REQBUFS, &request); error != 0)
        return error;
    auto fail = [this](int error) {
        release();
        return error;
    };
    if (request.count < 2)
        return fail(-ENOMEM);
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.index = index;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (int error = system_.ioctl(fd_, VIDIOC_QUERYBUF, &buffer); error != 0)
            return fail(error);
        int mapError = 0;
        void* address = system_.mmap(fd_, buffer.length, buffer.m.offset, &mapError);
        if (!address)
            return fail(-mapError);
        mappings_.emplace_back(system_, address, buffer.length);
        if (int error = system_.ioctl(fd_, VIDIOC_QBUF, &buffer); error != 0)
            return fail(error);
    }
    auto wakeup = system_.openWakeup();
    if (!wakeup.fd.valid())
        return fail(-wakeup.error);
    wakeFd_ = std::move(wakeup.fd);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (int error = system_.ioctl(fd_, VIDIOC_STREAMON, &type); error != 0)
        return fail(error);
    started_ = true;
    stopping_ = false;
    reader_ = std::thread([this] { run(); });
    return 0;
}

void V4l2Stream::stop()
{
    if (!started_)
        return;
    stopping_ = true;
    system_.signalWakeup(wakeFd_.get());
    if (reader_.joinable())
        reader_.join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    system_.ioctl(fd_, VIDIOC_STREAMOFF, &type); // fails harmlessly once the node is gone
    release();
    started_ = false;
}

void V4l2Stream::release()
{
    mappings_.clear();
    v4l2_requestbuffers request{};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    system_.ioctl(fd_, VIDIOC_REQBUFS, &request);
    wakeFd_.reset();
}

void V4l2Stream::end(int error)
{
    // A vanished node is the ordinary end of an unplug; the hot-plug events say the rest.
    if (error != ENODEV)
        logLine("Capture stream stopped: " + std::string(std::strerror(error)));
    if (onEnd_)
        onEnd_(error);
}

void V4l2Stream::run()
{
    pthread_setname_np(pthread_self(), "v4l2-reader");
    try {
        BgraConverter converter;
        std::vector<std::uint8_t> scratch;
        while (!stopping_) {
            const auto ready = system_.poll(fd_, wakeFd_.get(), -1);
            if (stopping_)
                break;
            if (ready.error != 0) {
                end(ready.error);
                return;
            }
            if ((ready.readable || ready.hangUp) && !readOne(converter, scratch, ready.hangUp))
                return;
        }
    } catch (const std::exception& error) {
        logLine(std::string("Capture reader failed: ") + error.what());
        if (onEnd_)
            onEnd_(EIO);
    } catch (...) {
        logLine("Capture reader failed.");
        if (onEnd_)
            onEnd_(EIO);
    }
}

// Dequeues one buffer, copies it out and requeues it, then converts the copy. False when
// streaming has ended.
bool V4l2Stream::readOne(BgraConverter& converter, std::vector<std::uint8_t>& scratch, bool hangUp)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    const int error = system_.ioctl(fd_, VIDIOC_DQBUF, &buffer);
    if (error == -EAGAIN) {
        // An error condition with nothing to dequeue would wake poll at once forever.
        if (hangUp) {
            end(EPIPE);
            return false;
        }
        return true;
    }
    if (error != 0) {
        end(-error);
        return false;
    }
    const double captured = processClock().uptime();
    bool usable = buffer.index < mappings_.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && buffer.bytesused > 0;
    if (usable) {
        const auto& mapping = mappings_[buffer.index];
        const std::size_t size = std::min<std::size_t>(buffer.bytesused, mapping.length());
        scratch.resize(size);
        std::memcpy(scratch.data(), mapping.address(), size);
    }
    const int requeueError = buffer.index < mappings_.size() ? system_.ioctl(fd_, VIDIOC_QBUF, &buffer) : 0;
    if (usable) {
        auto result = converter.convert(scratch.data(), scratch.size(), layout_);
        if (result.status == BgraConverter::Status::converted) {
            result.frame->setPresentationTime(captured);
            ++delivered_;
            if (sink_)
                sink_(std::move(result.frame));
        } else {
            ++corrupt_;
        }
    } else {
        ++corrupt_;
    }
    if (requeueError != 0) {
        end(-requeueError);
        return false;
    }
    return true;
}

} // namespace vidmira::platform::v4l2
