#include "platform/video/v4l2/LinuxV4l2System.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vidmira::platform::v4l2 {

V4l2System::Opened LinuxV4l2System::open(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {FileDescriptor(), errno};
    return {FileDescriptor(fd), 0};
}

int LinuxV4l2System::ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? -errno : 0;
}

void* LinuxV4l2System::mmap(int fd, std::size_t length, std::int64_t offset, int* error)
{
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (address == MAP_FAILED) {
        if (error)
            *error = errno;
        return nullptr;
    }
    return address;
}

int LinuxV4l2System::munmap(void* address, std::size_t length)
{
    return ::munmap(address, length) < 0 ? -errno : 0;
}

V4l2System::Opened LinuxV4l2System::openWakeup()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return {FileDescriptor(), errno};
    return {FileDescriptor(fd), 0};
}

void LinuxV4l2System::signalWakeup(int wakeFd)
{
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(wakeFd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

void LinuxV4l2System::clearWakeup(int wakeFd)
{
    std::uint64_t count;
    ssize_t got;
    do {
        got = ::read(wakeFd, &count, sizeof count);
    } while (got < 0 && errno == EINTR);
}

V4l2System::PollResult LinuxV4l2System::poll(int fd, int wakeFd, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int count;
    do {
        count = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    } while (count < 0 && errno == EINTR);
    PollResult result;
    if (count < 0) {
        result.error = errno;
        return result;
    }
    result.readable = (fds[0].revents & POLLIN) != 0;
    result.hangUp = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    result.woken = wakeFd >= 0 && (fds[1].revents & POLLIN) != 0;
    return result;
}

LinuxV4l2System& LinuxV4l2System::shared()
{
    static LinuxV4l2System instance;
    return instance;
}

} // namespace vidmira::platform::v4l2
