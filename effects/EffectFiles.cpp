/*
 * Reads and writes small files with plain POSIX calls, which give control over the open flags, the
 * sync to disk and the final rename or link. Reading examines the opened descriptor, not the path,
 * and tests the size both before and after the read. Writing fills a temporary file beside the
 * target and gives it the final name last; a package export encodes first and then goes the same
 * way. Failures come back as text, not as exceptions.
 */
#include "effects/EffectFiles.h"

#include "effects/EffectPackage.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira {

namespace {

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Owns one descriptor and closes it on each early return; a negative value means nothing to close.
// It cannot be copied, since two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the error that close itself may return (a late write error).
    int close()
    {
        const int result = ::close(fd_);
        // Cleared even when close failed, so that the destructor does not close a number that may
        // by then belong to another file.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// write may take fewer bytes than asked, so the rest is offered again from where it stopped; an
// interrupting signal (EINTR) is no failure. On false, errno holds the cause.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

std::variant<QByteArray, QString> readEffectFile(const QString& path)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errorText(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return errorText(errno);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("It is not a regular file.");
    if (status.st_size > maximumEffectFileBytes)
        return QStringLiteral("It is larger than 1 MiB.");

    // Read one byte past the limit, so that a file that grew since fstat is still refused.
    QByteArray bytes;
    bytes.resize(maximumEffectFileBytes + 1);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errorText(errno);
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > maximumEffectFileBytes)
        return QStringLiteral("It is larger than 1 MiB.");
    bytes.resize(total);
    return bytes;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes, ExistingFile existing)
{
    const QFileInfo target(path);
    // A hidden name without the package extension, so that the folder reader never takes
    // a temporary file for a package.
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errorText(errno);
    const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());

    // Takes errno as an argument, so that it is read before unlink can overwrite it.
    auto fail = [&](int error) -> std::optional<QString> {
        ::unlink(pattern.constData());
        return errorText(error);
    };
    // mkostemp creates the file with mode 0600, hence the fchmod. The sync comes before the rename
    // or link, so that the final name is not given to data still on its way to disk.
    if (::fchmod(fd.get(), 0644) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        return fail(errno);
    if (fd.close() != 0)
        return fail(errno);

    if (existing == ExistingFile::replace) {
        if (::rename(pattern.constData(), finalPath.constData()) != 0)
            return fail(errno);
        return std::nullopt;
    }
    // link() refuses an existing name, so nothing already there is ever replaced.
    if (::link(pattern.constData(), finalPath.constData()) != 0)
        return fail(errno);
    ::unlink(pattern.constData());
    return std::nullopt;
}

std::optional<QString> exportEffectPackage(const VideoEffect& effect, const QString& path)
{
    // Encoding finishes before the target is touched, so a number that cannot be stored leaves an
    // existing file as it was.
    QByteArray bytes;
    try {
        bytes = encodeEffectPackage(effect);
    } catch (const EffectPackageError& error) {
        return error.description();
    }
    return writeFileAtomically(path, bytes, ExistingFile::replace);
}

} // namespace vidmira
