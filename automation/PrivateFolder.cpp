#include "automation/PrivateFolder.h"

#include "automation/IPCError.h"
#include "platform/paths/DataFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void createFolderWithParents(const std::string& path)
{
    if (const auto failure = platform::makeDataFolder(path))
        throw IPCError::transport(QStringLiteral("Could not create the folder ") + QString::fromStdString(failure->path)
                                  + QStringLiteral(": ") + systemText(failure->error) + QStringLiteral("."));
}

void requirePrivateFolder(const std::string& path, bool tighten)
{
    const QString shown = QString::fromStdString(path);
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        throw IPCError::transport(QStringLiteral("Could not inspect the folder ") + shown + QStringLiteral(": ")
                                  + systemText(errno) + QStringLiteral("."));
    if (!S_ISDIR(info.st_mode))
        throw IPCError::transport(QStringLiteral("The folder ") + shown
                                  + QStringLiteral(" is not a directory of its own."));
    if (info.st_uid != ::geteuid())
        throw IPCError::transport(QStringLiteral("The folder ") + shown
                                  + QStringLiteral(" belongs to another user."));
    if ((info.st_mode & 077) == 0)
        return;
    if (!tighten)
        throw IPCError::transport(QStringLiteral("The folder ") + shown
                                  + QStringLiteral(" is open to other users."));
    if (::chmod(path.c_str(), 0700) != 0)
        throw IPCError::transport(QStringLiteral("Could not make the folder ") + shown
                                  + QStringLiteral(" private: ") + systemText(errno) + QStringLiteral("."));
}

} // namespace vidmira
