#pragma once

#include <cstddef>
#include <cstdint>

namespace vidmira::platform {

// The system calls that can run out of space while a movie is written: the one place they
// are made, so tests can put a disk that fills up behind them. Errors are errno values.
class MovieFileCalls {
public:
    virtual ~MovieFileCalls() = default;
    // Bytes written (possibly fewer than asked), or minus the errno value.
    virtual long write(int fd, const void* data, std::size_t size) = 0;
    // Makes the file's blocks up to length its own on the disk: 0 or an errno value.
    virtual int allocate(int fd, std::int64_t length) = 0;
    // Cuts or extends the file to length, giving back the blocks beyond: 0 or an errno value.
    virtual int truncate(int fd, std::int64_t length) = 0;
};

MovieFileCalls& linuxMovieFileCalls();

} // namespace vidmira::platform
