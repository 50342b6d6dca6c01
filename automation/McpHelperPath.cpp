#include "automation/McpHelperPath.h"

#include "platform/paths/RunningExecutable.h"

#include <QFile>

namespace vidmira {

namespace {

constexpr char helperName[] = "vidmira-mcp";

} // namespace

QString mcpHelperPathBeside(const QString& executablePath)
{
    return QFile::decodeName(
        platform::programBeside(QFile::encodeName(executablePath).toStdString(), helperName).c_str());
}

QString mcpHelperPath()
{
    // Path bytes as the file system holds them, decoded once at the end.
    return QFile::decodeName(platform::programBeside(platform::runningExecutablePath(), helperName).c_str());
}

} // namespace vidmira
