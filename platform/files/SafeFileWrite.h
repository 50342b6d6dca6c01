#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace vidmira::platform {

// Why a write did not happen, in the system's words.
struct FileWriteError {
    QString description;
};

// The name to try for the n-th clash (0 is the name itself): "Shot.png", "Shot 2.png", ...
QString numberedFileName(const QString& fileName, int clash);

// Writes data as a new file in folder, never over an existing one and never as a torn
// file: the bytes go to an exclusively created temporary in the same folder, which is
// then linked into place without replacing anything. On a clash the next numbered name
// is tried. Answers the path written. The folder is created when missing.
// writeAll stands for the write system call so that tests can make it fail.
using WriteCall = std::function<long(int fd, const char* data, unsigned long size)>;
std::variant<QString, FileWriteError> writeNewFile(const QString& folder, const QString& fileName,
                                                   const QByteArray& data, const WriteCall& write = {});

// Appends data to the file at path, creating it (as writeNewFile does, without numbering)
// when it does not exist. A short or failed write is an error.
std::optional<FileWriteError> appendToFile(const QString& folder, const QString& fileName, const QByteArray& data,
                                           const WriteCall& write = {});

} // namespace vidmira::platform
