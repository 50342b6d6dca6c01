#include "platform/movie/MovieFileSink.h"

#include "platform/movie/MovieWriter.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira::platform {

namespace {

// The disk is asked for kept space in steps this large, so that asking is rare.
constexpr std::int64_t keptSpaceStep = 1024 * 1024;

[[noreturn]] void fail(const char* what, int error)
{
    throw MovieError(std::string("Could not write the movie (") + what + "): " + std::strerror(error));
}

} // namespace

MovieFileSink::MovieFileSink(const std::string& path, MovieFileCalls& calls, std::int64_t kept) : calls_(calls)
{
    file_ = FileDescriptor(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file_.valid())
        fail("open the file", errno);
    // The kept space lives in a file that loses its name at once: nothing is left behind
    // whichever way the program ends.
    const std::string keptPath = path + ".space";
    keptFile_ = FileDescriptor(::open(keptPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!keptFile_.valid())
        fail("keep space for the movie's index", errno);
    ::unlink(keptPath.c_str());
    if (const int error = calls_.allocate(keptFile_.get(), kept))
        fail("keep space for the movie's index", error);
    kept_ = kept;
}

MovieFileSink::~MovieFileSink() = default;

void MovieFileSink::note(int error)
{
    if (!error_)
        error_ = error;
}

void MovieFileSink::giveBackKeptSpace()
{
    if (!keptFile_.valid())
        return;
    calls_.truncate(keptFile_.get(), 0);
    keptFile_.reset();
    kept_ = 0;
}

int MovieFileSink::write(const std::uint8_t* data, std::size_t size)
{
    if (!intact_)
        return error_;
    while (size > 0) {
        const long written = calls_.write(file_.get(), data, size);
        if (written > 0) {
            data += written;
            size -= std::size_t(written);
            continue;
        }
        const int error = written < 0 ? int(-written) : EIO;
        if (error == EINTR)
            continue;
        if (error == ENOSPC && keptFile_.valid()) {
            note(ENOSPC);
            giveBackKeptSpace();
            continue;
        }
        note(error);
        intact_ = false;
        return error;
    }
    return 0;
}

std::int64_t MovieFileSink::seek(std::int64_t offset, int whence)
{
    const off_t position = ::lseek(file_.get(), off_t(offset), whence);
    return position < 0 ? -std::int64_t(errno) : std::int64_t(position);
}

std::int64_t MovieFileSink::size() const
{
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0)
        return -std::int64_t(errno);
    return std::int64_t(info.st_size);
}

void MovieFileSink::keepSpaceFor(std::int64_t bytes)
{
    if (!keptFile_.valid() || bytes <= kept_ || error_)
        return;
    const std::int64_t wanted = (bytes / keptSpaceStep + 1) * keptSpaceStep;
    if (const int error = calls_.allocate(keptFile_.get(), wanted)) {
        note(error);
        return;
    }
    kept_ = wanted;
}

} // namespace vidmira::platform
