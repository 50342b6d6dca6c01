#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

namespace vidmira {

// The connection file: where the automation socket is and which token it wants. Clients
// of the same user read it; it is the only place outside the server's memory that holds
// the token, so it is owner-only from the moment it exists.
struct ConnectionInfo {
    QString appVersion;
    QString bundleIdentifier;
    QString helperPath;
    std::int32_t pid = 0;
    QString socketPath;
    QString token;
    QDateTime updatedAt;

    // This process's values (version, identifier, the vidmira-mcp beside the executable,
    // pid, the wall clock's now) with the given socket and token.
    static ConnectionInfo current(const QString& socketPath, const QString& token);
};

class ConnectionInfoFile {
public:
    ConnectionInfoFile() = delete;

    // Finds the file's folder in the home folder, creates it (0700) when missing and checks
    // that it is a private directory of this user, tightening its mode. Returns the file's
    // path. Throws IPCError (transport).
    static std::string prepare();
    static std::string prepare(const std::string& home);

    // Pretty-printed JSON with sorted keys, written to an owner-only temporary file in the
    // same folder and renamed over the old file, so a reader sees the old or the new file
    // whole. Throws IPCError (transport).
    static void write(const std::string& path, const ConnectionInfo& info);

    // Deletes the file only when it still names this socket, token and process (another
    // instance's file is left alone, with one log line). Never throws.
    static void removeIfCurrent(const std::string& path, const QString& socketPath, const QString& token,
                                std::int32_t pid);
};

} // namespace vidmira
