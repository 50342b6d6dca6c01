#pragma once

#include "platform/video/v4l2/V4l2System.h"

namespace vidmira::platform::v4l2 {

// The boundary over the real system calls.
class LinuxV4l2System final : public V4l2System {
public:
    Opened open(const std::string& path) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(int fd, std::size_t length, std::int64_t offset, int* error) override;
    int munmap(void* address, std::size_t length) override;
    Opened openWakeup() override;
    void signalWakeup(int wakeFd) override;
    void clearWakeup(int wakeFd) override;
    PollResult poll(int fd, int wakeFd, int timeoutMs) override;

    // The process-wide instance used outside tests.
    static LinuxV4l2System& shared();
};

} // namespace vidmira::platform::v4l2
