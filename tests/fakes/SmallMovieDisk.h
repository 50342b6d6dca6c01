#pragma once

#include "platform/movie/MovieFileCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira::testing {

// A disk of a given capacity behind a movie's system calls: the files are real, but each
// takes from the capacity what it has written or allocated, as blocks on a file system
// would, and a write beyond what is left fails with ENOSPC (or the error set). Files cut
// back give their space back. Any thread.
class SmallMovieDisk final : public platform::MovieFileCalls {
public:
    explicit SmallMovieDisk(std::int64_t capacity) : capacity_(capacity) {}

    // What a full disk answers; ENOSPC unless set.
    void answerWhenFull(int error)
    {
        std::lock_guard lock(mutex_);
        fullError_ = error;
    }
    // Space is taken by someone else: left becomes at most bytes.
    void fillUpTo(std::int64_t bytesLeft)
    {
        std::lock_guard lock(mutex_);
        taken_ = std::max<std::int64_t>(0, capacity_ - used() - bytesLeft);
    }
    std::int64_t left() const
    {
        std::lock_guard lock(mutex_);
        return capacity_ - used() - taken_;
    }

    long write(int fd, const void* data, std::size_t size) override
    {
        std::lock_guard lock(mutex_);
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position < 0)
            return -long(errno);
        std::int64_t& charged = charged_[inode(fd)];
        const std::int64_t free = capacity_ - used() - taken_;
        // Bytes inside what the file holds already cost nothing.
        const std::int64_t allowedEnd = std::max<std::int64_t>(charged, position) + free;
        const std::int64_t fits = std::min<std::int64_t>(std::int64_t(size), allowedEnd - position);
        if (fits <= 0)
            return -long(fullError_);
        const ssize_t written = ::write(fd, data, std::size_t(fits));
        if (written < 0)
            return -long(errno);
        charged = std::max<std::int64_t>(charged, position + written);
        return long(written);
    }

    int allocate(int fd, std::int64_t length) override
    {
        std::lock_guard lock(mutex_);
        std::int64_t& charged = charged_[inode(fd)];
        if (length - charged > capacity_ - used() - taken_)
            return ENOSPC;
        charged = std::max(charged, length);
        return 0;
    }

    int truncate(int fd, std::int64_t length) override
    {
        std::lock_guard lock(mutex_);
        if (::ftruncate(fd, off_t(length)) != 0)
            return errno;
        charged_[inode(fd)] = length;
        return 0;
    }

private:
    static std::uint64_t inode(int fd)
    {
        struct stat info {};
        ::fstat(fd, &info);
        return std::uint64_t(info.st_ino);
    }

    std::int64_t used() const
    {
        std::int64_t sum = 0;
        for (const auto& [file, bytes] : charged_)
            sum += bytes;
        return sum;
    }

    mutable std::mutex mutex_;
    const std::int64_t capacity_;
    std::int64_t taken_ = 0;
    int fullError_ = ENOSPC;
    // By file: a file deleted later keeps its share, as the tests need no more.
    std::map<std::uint64_t, std::int64_t> charged_;
};

} // namespace vidmira::testing
