#pragma once

#include "mcp/MCPServer.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <mutex>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace vidmira::tests {

inline QJsonObject parseObject(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

inline QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Compact JSON texts, which read well in failure output.
inline std::vector<std::string> texts(const std::vector<QJsonObject>& objects)
{
    std::vector<std::string> result;
    for (const QJsonObject& object : objects)
        result.push_back(compact(object).toStdString());
    return result;
}

// Collects the answer lines a server writes.
class AnswerLines {
public:
    mcp::MCPServer::OutputWriter writer()
    {
        return [this](const QByteArray& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }

    std::vector<QByteArray> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    std::vector<QJsonObject> objects() const
    {
        std::vector<QJsonObject> result;
        for (const QByteArray& line : lines())
            result.push_back(parseObject(line));
        return result;
    }

private:
    mutable std::mutex mutex_;
    std::vector<QByteArray> lines_;
};

// A temporary home folder with a short path, so that socket paths inside it stay well
// below the socket path limit.
class TemporaryHome {
public:
    TemporaryHome() : dir_(QStringLiteral("/tmp/vmcp-XXXXXX")) {}
    std::string path() const { return dir_.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    QTemporaryDir dir_;
};

// Writes a whole file and gives it the mode.
inline void writeFile(const std::string& path, const QByteArray& content, mode_t mode = 0600)
{
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    file.close();
    ::chmod(path.c_str(), mode);
}

} // namespace vidmira::tests
