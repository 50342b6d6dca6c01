#pragma once

#include "platform/io/FileDescriptor.h"
#include "platform/volumes/MountTable.h"

#include <memory>

class QSocketNotifier;

namespace vidmira::platform {

// The process's mount table from /proc/self/mountinfo; the kernel flags the open file when
// the table changes, which a notifier on the main thread turns into the change signal.
class ProcMountTable final : public MountTable {
public:
    ProcMountTable();
    ~ProcMountTable() override;

    std::vector<MountEntry> entries() const override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    FileDescriptor fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> handler_;
};

} // namespace vidmira::platform
