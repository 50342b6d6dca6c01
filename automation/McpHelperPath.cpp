#include "automation/McpHelperPath.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace vidmira {

namespace {

QString runningExecutable()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return QString();
    // Path bytes as the file system holds them, so that a name in any encoding comes back whole.
    return QFile::decodeName(QByteArray(buffer, qsizetype(length)));
}

} // namespace

QString mcpHelperPathBeside(const QString& executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : executablePath.left(slash);
    return folder + QStringLiteral("/vidmira-mcp");
}

QString mcpHelperPath()
{
    return mcpHelperPathBeside(runningExecutable());
}

} // namespace vidmira
