#include "platform/paths/NoReplaceMove.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira::platform {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// renameat2 with RENAME_NOREPLACE where the file system has it, else link and unlink,
// which fails with EEXIST just the same.
std::error_code renameWithoutReplacing(const std::string& source, const std::string& destination)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
    if (::link(source.c_str(), destination.c_str()) != 0)
        return lastError();
    ::unlink(source.c_str());
    return {};
}

std::error_code copyFile(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (got == 0)
            return ::fsync(to) == 0 ? std::error_code{} : lastError();
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
            done += put;
        }
    }
}

} // namespace

std::error_code copyThenRenameWithoutReplacing(const std::string& source, const std::string& destination)
{
    if (::access(destination.c_str(), F_OK) == 0)
        return std::make_error_code(std::errc::file_exists);
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return lastError();
    const std::string partial = destination + ".partial";
    const int to = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (to < 0) {
        const auto error = lastError();
        ::close(from);
        return error;
    }
    std::error_code error = copyFile(from, to);
    ::close(from);
    if (::close(to) != 0 && !error)
        error = lastError();
    if (!error)
        error = renameWithoutReplacing(partial, destination);
    if (error) {
        ::unlink(partial.c_str());
        return error;
    }
    ::unlink(source.c_str());
    return {};
}

std::error_code moveFileWithoutReplacing(const std::string& source, const std::string& destination)
{
    const auto error = renameWithoutReplacing(source, destination);
    if (error.value() == EXDEV)
        return copyThenRenameWithoutReplacing(source, destination);
    return error;
}

} // namespace vidmira::platform
