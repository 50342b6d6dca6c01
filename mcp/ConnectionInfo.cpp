#include "mcp/ConnectionInfo.h"

#include "platform/io/FileDescriptor.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira::mcp {

namespace {

// The application writes a few hundred bytes; the file is read again on every attempt of
// every call, so a huge one must not cost time or memory each time.
constexpr qsizetype maximumFileBytes = 64 * 1024;

// The file carries the socket's token: one that another user could have written or
// replaced would let that user stand in for the application.
std::optional<QByteArray> readOwnFile(const std::string& path)
{
    platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid())
        return std::nullopt;
    struct stat status{};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 || status.st_size > maximumFileBytes)
        return std::nullopt;

    QByteArray content;
    char chunk[4096];
    for (;;) {
        ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return content;
        content.append(chunk, static_cast<qsizetype>(count));
        // The file may have grown since fstat.
        if (content.size() > maximumFileBytes)
            return std::nullopt;
    }
}

bool processExists(const QJsonValue& pidValue)
{
    double value = pidValue.toDouble();
    // Outside this range, or with a fraction, the number cannot name one process, and
    // kill() would read a wrapped value as a process group.
    if (!(value >= 1.0 && value < 2147483648.0) || value != std::floor(value))
        return false;
    auto pid = static_cast<pid_t>(value);
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::optional<ConnectionInfo> readConnectionInfo(const std::string& path)
{
    std::optional<QByteArray> content = readOwnFile(path);
    if (!content)
        return std::nullopt;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(*content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    QJsonValue socketPath = object.value(QLatin1String("socket_path"));
    QJsonValue token = object.value(QLatin1String("token"));
    if (!socketPath.isString() || !token.isString())
        return std::nullopt;
    QJsonValue pid = object.value(QLatin1String("pid"));
    if (pid.isDouble() && !processExists(pid))
        return std::nullopt;
    return ConnectionInfo{socketPath.toString().toStdString(), token.toString()};
}

std::optional<ConnectionInfo> firstUsableConnectionInfo(const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates) {
        if (auto info = readConnectionInfo(candidate))
            return info;
    }
    return std::nullopt;
}

} // namespace vidmira::mcp
