#include "automation/ConnectionInfoFile.h"

#include "foundation/Console.h"
#include "automation/IPCError.h"
#include "automation/McpHelperPath.h"
#include "automation/PrivateFolder.h"
#include "platform/BuildConfig.h"
#include "platform/paths/AutomationConnectionFile.h"
#include "platform/paths/HomeDirectory.h"
#include "platform/time/Clock.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

IPCError writeFailure(int error)
{
    return IPCError::transport(QStringLiteral("Could not write the automation connection file: ") + systemText(error)
                               + QStringLiteral("."));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

ConnectionInfo ConnectionInfo::current(const QString& socketPath, const QString& token)
{
    ConnectionInfo info;
    info.appVersion = QString::fromUtf8(build::version);
    if (info.appVersion.isEmpty())
        info.appVersion = QStringLiteral("Unknown");
    info.bundleIdentifier = QString::fromUtf8(build::bundleIdentifier);
    info.helperPath = mcpHelperPath();
    info.pid = std::int32_t(::getpid());
    info.socketPath = socketPath;
    info.token = token;
    info.updatedAt = QDateTime::fromSecsSinceEpoch(
        std::chrono::system_clock::to_time_t(platform::processClock().wallNow()), Qt::UTC);
    return info;
}

std::string ConnectionInfoFile::prepare()
{
    return prepare(platform::homeDirectory());
}

std::string ConnectionInfoFile::prepare(const std::string& home)
{
    if (home.empty())
        throw IPCError::transport(QStringLiteral("Application Support is unavailable."));
    const std::string file = platform::automationConnectionFile(home);
    const std::string folder = folderOf(file);
    createFolderWithParents(folder);
    requirePrivateFolder(folder, true);
    return file;
}

void ConnectionInfoFile::write(const std::string& path, const ConnectionInfo& info)
{
    const QJsonObject object{
        {QStringLiteral("app_version"), info.appVersion},
        {QStringLiteral("bundle_identifier"), info.bundleIdentifier},
        {QStringLiteral("helper_path"), info.helperPath},
        {QStringLiteral("pid"), info.pid},
        {QStringLiteral("socket_path"), info.socketPath},
        {QStringLiteral("token"), info.token},
        {QStringLiteral("updated_at"), info.updatedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))},
        {QStringLiteral("version"), 1},
    };
    // Qt keeps an object's members sorted by key, so the indented text lists them in order.
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

    std::string temporary = folderOf(path) + "/.connection.json.XXXXXX";
    // mkostemp creates the file 0600 before a byte of the token is in it.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw writeFailure(errno);
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 && written) {
        const int closeError = errno;
        ::unlink(temporary.c_str());
        throw writeFailure(closeError);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        throw writeFailure(writeError);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        throw writeFailure(renameError);
    }
    if (::chmod(path.c_str(), 0600) != 0)
        throw writeFailure(errno);
}

void ConnectionInfoFile::removeIfCurrent(const std::string& path, const QString& socketPath, const QString& token,
                                         std::int32_t pid)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat opened{};
    QByteArray bytes;
    bool readable = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    while (readable) {
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            readable = false;
        if (got <= 0)
            break;
        bytes.append(chunk, got);
    }
    ::close(fd);
    if (!readable)
        return;

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    const auto filePath = object.value(QLatin1String("socket_path"));
    const auto fileToken = object.value(QLatin1String("token"));
    const auto filePid = object.value(QLatin1String("pid"));
    const bool current = filePath.isString() && filePath.toString() == socketPath && fileToken.isString()
                         && fileToken.toString() == token && filePid.isDouble()
                         && std::int32_t(filePid.toInteger()) == pid;
    if (!current) {
        Console::log("Leaving local automation IPC connection information in place because another Vidmira process "
                     "owns it.");
        return;
    }
    // Only the file that was read: another instance may have renamed its own over it since.
    struct stat now{};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
        ::unlink(path.c_str());
}

} // namespace vidmira
