#include "platform/movie/MovieFileCalls.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace vidmira::platform {

namespace {

class LinuxMovieFileCalls final : public MovieFileCalls {
public:
    long write(int fd, const void* data, std::size_t size) override
    {
        const ssize_t written = ::write(fd, data, size);
        return written < 0 ? -long(errno) : long(written);
    }

    int allocate(int fd, std::int64_t length) override
    {
        // Where the file system cannot allocate ahead, the C library writes the blocks.
        return ::posix_fallocate(fd, 0, off_t(length));
    }

    int truncate(int fd, std::int64_t length) override { return ::ftruncate(fd, off_t(length)) == 0 ? 0 : errno; }
};

} // namespace

MovieFileCalls& linuxMovieFileCalls()
{
    static LinuxMovieFileCalls calls;
    return calls;
}

} // namespace vidmira::platform
