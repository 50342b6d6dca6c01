#include "platform/files/SafeFileWrite.h"

#include "platform/io/FileDescriptor.h"
#include "platform/text/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira::platform {

namespace {

constexpr int maximumClashes = 1000;

std::optional<FileWriteError> writeFully(int fd, const QByteArray& data, const WriteCall& write)
{
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const long written = write ? write(fd, at, static_cast<unsigned long>(left))
                                   : static_cast<long>(::write(fd, at, static_cast<size_t>(left)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return FileWriteError{systemErrorText(errno)};
        }
        if (written == 0)
            return FileWriteError{systemErrorText(ENOSPC)};
        at += written;
        left -= written;
    }
    return std::nullopt;
}

std::optional<FileWriteError> ensureFolder(const QString& folder)
{
    if (QDir().mkpath(folder))
        return std::nullopt;
    return FileWriteError{QStringLiteral("The folder “%1” could not be created.").arg(folder)};
}

// A new hidden file of the folder, made exclusively. Its mode is asked of the kernel, which
// takes the umask off as for any file this user makes; finding the umask by setting it would
// change it for the whole process for that moment.
FileDescriptor createTemporary(const QString& folder, QByteArray& temp)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < maximumClashes; ++attempt) {
        QByteArray name(".vidmira-");
        for (int i = 0; i < 8; ++i)
            name.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        temp = QFile::encodeName(folder + u'/') + name;
        FileDescriptor fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return FileDescriptor();
}

// The data in an exclusively created hidden temporary of the folder; the path in temp.
std::optional<FileWriteError> writeTemporary(const QString& folder, const QByteArray& data, const WriteCall& write,
                                             QByteArray& temp)
{
    FileDescriptor fd = createTemporary(folder, temp);
    if (!fd.valid())
        return FileWriteError{systemErrorText(errno)};
    auto error = writeFully(fd.get(), data, write);
    if (!error && ::fsync(fd.get()) != 0)
        error = FileWriteError{systemErrorText(errno)};
    if (error)
        ::unlink(temp.constData());
    return error;
}

} // namespace

QString numberedFileName(const QString& fileName, int clash)
{
    if (clash == 0)
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return base + u' ' + QString::number(clash + 1) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

std::variant<QString, FileWriteError> writeNewFile(const QString& folder, const QString& fileName,
                                                   const QByteArray& data, const WriteCall& write)
{
    if (auto error = ensureFolder(folder))
        return *error;
    QByteArray temp;
    if (auto error = writeTemporary(folder, data, write, temp))
        return *error;
    for (int clash = 0; clash < maximumClashes; ++clash) {
        const QString path = folder + u'/' + numberedFileName(fileName, clash);
        if (::link(temp.constData(), QFile::encodeName(path).constData()) == 0) {
            ::unlink(temp.constData());
            return path;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temp.constData());
            return FileWriteError{systemErrorText(error)};
        }
    }
    ::unlink(temp.constData());
    return FileWriteError{systemErrorText(EEXIST)};
}

std::optional<FileWriteError> appendToFile(const QString& folder, const QString& fileName, const QByteArray& data,
                                           const WriteCall& write)
{
    if (auto error = ensureFolder(folder))
        return error;
    const QByteArray path = QFile::encodeName(folder + u'/' + fileName);
    for (int round = 0; round < 2; ++round) {
        FileDescriptor fd(::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (fd.valid())
            return writeFully(fd.get(), data, write);
        if (errno != ENOENT)
            return FileWriteError{systemErrorText(errno)};
        QByteArray temp;
        if (auto error = writeTemporary(folder, data, write, temp))
            return error;
        const bool linked = ::link(temp.constData(), path.constData()) == 0;
        const int linkError = errno;
        ::unlink(temp.constData());
        if (linked)
            return std::nullopt;
        if (linkError != EEXIST)
            return FileWriteError{systemErrorText(linkError)};
        // Another writer made the file in between: append to it instead.
    }
    return FileWriteError{systemErrorText(EEXIST)};
}

} // namespace vidmira::platform
