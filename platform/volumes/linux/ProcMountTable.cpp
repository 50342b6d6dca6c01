#include "platform/volumes/linux/ProcMountTable.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace vidmira::platform {

ProcMountTable::ProcMountTable()
    : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
{
    if (!fd_.valid())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Exception);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        // The flag stays raised until the file is read again from its start.
        char buffer[4096];
        lseek(fd_.get(), 0, SEEK_SET);
        while (read(fd_.get(), buffer, sizeof buffer) > 0) {
        }
        if (handler_)
            handler_();
    });
}

ProcMountTable::~ProcMountTable()
{
    // The notifier goes before the descriptor it watches.
    notifier_.reset();
}

std::vector<MountEntry> ProcMountTable::entries() const
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(file.readAll());
}

void ProcMountTable::setChangeHandler(std::function<void()> handler)
{
    handler_ = std::move(handler);
}

} // namespace vidmira::platform
