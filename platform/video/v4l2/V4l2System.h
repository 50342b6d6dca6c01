#pragma once

#include "platform/io/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vidmira::platform::v4l2 {

// The few system calls the capture layer makes on a video node, behind one interface so
// that everything above it runs unchanged against a scripted device in tests. Every call
// reports failure as a negative errno value instead of setting errno, so that a fake
// answering from another thread cannot lose it.
class V4l2System {
public:
    virtual ~V4l2System() = default;

    // A descriptor the caller owns from then on (closing it is the owner's), or the errno
    // of the failure.
    struct Opened {
        FileDescriptor fd;
        int error = 0;
    };

    // Opens a video node read-write, non-blocking and close-on-exec.
    virtual Opened open(const std::string& path) = 0;

    // One VIDIOC_* request: 0, or -errno. Interrupted calls are retried by the
    // implementation.
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;

    // Maps a driver buffer read-write and shared; nullptr with *error = errno on failure.
    virtual void* mmap(int fd, std::size_t length, std::int64_t offset, int* error) = 0;
    virtual int munmap(void* address, std::size_t length) = 0;

    // A wake-up object for a waiting poll (an eventfd on Linux). signalWakeup makes the
    // next poll return at once until clearWakeup.
    virtual Opened openWakeup() = 0;
    virtual void signalWakeup(int wakeFd) = 0;
    virtual void clearWakeup(int wakeFd) = 0;

    struct PollResult {
        int error = 0;            // errno of a failed poll, 0 otherwise
        bool readable = false;    // a filled buffer can be dequeued
        bool hangUp = false;      // the node reports an error or vanished
        bool woken = false;       // the wake-up object was signalled
    };
    // Waits until the device has a frame or an error, the wake-up object is signalled, or
    // timeoutMs passes (-1: no limit).
    virtual PollResult poll(int fd, int wakeFd, int timeoutMs) = 0;
};

} // namespace vidmira::platform::v4l2
