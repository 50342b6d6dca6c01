#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vidmira::mcp {

// Where the application's automation socket is and which token it wants.
struct ConnectionInfo {
    std::string socketPath;
    QString token;
};

// Reads one connection file. Empty when the file cannot be used: it is missing or
// unreadable, is not a regular file owned by this user, can be written by group or
// others, is larger than 64 KiB, is not a JSON object with "socket_path" and "token"
// strings, or names in "pid" a process that does not exist (or a number that cannot be a
// process identifier, such as a fraction).
std::optional<ConnectionInfo> readConnectionInfo(const std::string& path);

// The first usable file of the candidates, tried in order.
std::optional<ConnectionInfo> firstUsableConnectionInfo(const std::vector<std::string>& candidates);

} // namespace vidmira::mcp
