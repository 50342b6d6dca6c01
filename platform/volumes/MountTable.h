#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace vidmira::platform {

struct MountEntry {
    QString mountPoint;
    QString fileSystemType;
};

// The file systems mounted now, and a signal when that changes.
class MountTable {
public:
    virtual ~MountTable() = default;
    // Any thread.
    virtual std::vector<MountEntry> entries() const = 0;
    // The handler runs on the main thread after each change.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// The entries of a mountinfo file, in its order; the octal escapes of paths are undone and
// malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

} // namespace vidmira::platform
