/*
 * Reads the settings file into a map of values and writes such a map back, using QSettings only
 * for the INI syntax. On reading, one descriptor is opened, checked and read, and its bytes pass
 * through a private copy to the parser. On writing, a new file is filled beside the target and
 * then renamed over it. Both directions make their temporary files in the target's own folder.
 * Failures come back as text, never as exceptions of this code: a refusal from reading, an
 * optional reason from writing.
 */
#include "foundation/PreferencesFile.h"

#include "platform/io/FileDescriptor.h"
#include "platform/text/SystemErrorText.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <memory>
#include <variant>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira {
namespace {

// For "/x.ini" the slash is at 0 and left(0) would be empty, so the root is named outright.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A temporary file beside path, owner-only (QTemporaryFile makes it so).
std::unique_ptr<QTemporaryFile> fileBeside(const QString& path, const char* purpose)
{
    // The new file shares the folder of path so that a later rename stays within one file system.
    // For "/c/app.ini" and "write" the template is "/c/.app.ini.write-XXXXXX", whose last six
    // letters QTemporaryFile replaces to get an unused name.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    auto file = std::make_unique<QTemporaryFile>(folderOf(path) + QStringLiteral("/.") + name + QLatin1Char('.')
                                                 + QLatin1String(purpose) + QStringLiteral("-XXXXXX"));
    if (!file->open())
        return nullptr;
    return file;
}

PreferencesFileContents refused(const QString& reason)
{
    PreferencesFileContents contents;
    contents.refusal = reason;
    return contents;
}

// The whole file through the descriptor that was checked, or why not.
std::variant<QByteArray, QString> readAll(int fd)
{
    QByteArray bytes;
    char piece[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        // A signal that interrupts the read is no failure; the same piece is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QStringLiteral("unreadable (%1)").arg(platform::systemErrorText(errno));
        if (got == 0)
            return bytes;
        bytes.append(piece, got);
        // Counted again here because the file can grow after its size was checked. Exactly 1 MiB
        // passes, and at most one 64 KiB piece beyond the limit is ever held.
        if (bytes.size() > maxPreferencesFileBytes)
            return QStringLiteral("larger than 1 MiB");
    }
}

// QSettings reads only from a path: the checked bytes are parsed from a private copy, so
// that what is read is what was checked.
PreferencesFileContents parse(const QString& path, const QByteArray& bytes)
{
    PreferencesFileContents contents;
    // An empty file, such as one just created, gives no values and no refusal, and needs no copy.
    if (bytes.isEmpty())
        return contents;
    std::unique_ptr<QTemporaryFile> copy = fileBeside(path, "read");
    // The flush matters: QSettings opens the copy by name and would miss bytes still in this
    // object's buffer. The copy must also outlive settings, as its destructor deletes the file.
    if (!copy || copy->write(bytes) != bytes.size() || !copy->flush())
        return refused(QStringLiteral("not readable here (no private copy could be made beside it)"));
    QSettings settings(copy->fileName(), QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        contents.values.insert(key, settings.value(key));
    // A format error is no refusal: the values that could be read are kept beside the flag.
    contents.formatError = settings.status() == QSettings::FormatError;
    return contents;
}

} // namespace

PreferencesFileContents readPreferencesFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // No link is followed and a FIFO or device does not block the open.
    platform::FileDescriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT) {
        // O_EXCL makes the creation fail with EEXIST if the file has appeared since the first
        // open, so nothing already there is taken for a new, empty file.
        platform::FileDescriptor made(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!made.valid() && errno != EEXIST)
            return refused(QStringLiteral("not creatable (%1)").arg(platform::systemErrorText(errno)));
        if (made.valid())
            return {};
        // Made by someone else meanwhile: read what is there now, by the same rules.
        file = platform::FileDescriptor(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    if (!file.valid()) {
        // With O_NOFOLLOW, a link as the last part of the path fails the open with ELOOP.
        if (errno == ELOOP)
            return refused(QStringLiteral("a symbolic link"));
        return refused(QStringLiteral("unreadable (%1)").arg(platform::systemErrorText(errno)));
    }
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read even if the path is renamed meanwhile.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return refused(QStringLiteral("unreadable (%1)").arg(platform::systemErrorText(errno)));
    if (!S_ISREG(status.st_mode))
        return refused(QStringLiteral("not a regular file"));
    if (status.st_uid != ::geteuid())
        return refused(QStringLiteral("owned by another user"));
    if (status.st_size > maxPreferencesFileBytes)
        return refused(QStringLiteral("larger than 1 MiB"));
    // It holds the watcher's webhook address: owner-only, whatever it was made with.
    if ((status.st_mode & 077) != 0)
        ::fchmod(file.get(), status.st_mode & 0700);
    auto bytes = readAll(file.get());
    if (auto* reason = std::get_if<QString>(&bytes))
        return refused(*reason);
    return parse(path, std::get<QByteArray>(bytes));
}

std::optional<QString> writePreferencesFile(const QString& path, const QVariantMap& values)
{
    std::unique_ptr<QTemporaryFile> next = fileBeside(path, "write");
    if (!next)
        return QStringLiteral("no new file can be made in %1").arg(folderOf(path));
    // Without this the reset below would delete the file. Only its name and its reserved place are
    // wanted from QTemporaryFile; QSettings then writes to it by name.
    next->setAutoRemove(false);
    const QString nextPath = next->fileName();
    next->close();
    next.reset();
    QSettings::Status status = QSettings::NoError;
    {
        QSettings settings(nextPath, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        // Writes now, so that status tells of the outcome. The block ends the QSettings object
        // before the file is given its mode and moved.
        settings.sync();
        status = settings.status();
    }
    const QByteArray nextName = QFile::encodeName(nextPath);
    // Renaming replaces whatever is at path, a link included, without following it.
    if (status != QSettings::NoError || ::chmod(nextName.constData(), 0600) != 0
        || ::rename(nextName.constData(), QFile::encodeName(path).constData()) != 0) {
        // Saved before unlink, which may change errno. It is meaningful only when chmod or rename
        // failed; a QSettings failure stops the chain before both and is reported from status.
        const int error = errno;
        ::unlink(nextName.constData());
        if (status != QSettings::NoError)
            return QStringLiteral("the new file could not be written");
        return platform::systemErrorText(error);
    }
    return std::nullopt;
}

} // namespace vidmira
