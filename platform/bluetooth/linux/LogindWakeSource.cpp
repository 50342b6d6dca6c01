#include "platform/bluetooth/linux/LogindWakeSource.h"

#include "platform/log/PlatformLog.h"

#include <QDBusConnection>

namespace vidmira::platform {

LogindWakeSource::LogindWakeSource()
{
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        logLine("System bus not reachable; waking from sleep will not rebuild the dongle link.");
        return;
    }
    listening_ = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepareForSleep(bool)));
    if (!listening_)
        logLine("Cannot listen for logind's sleep signal; waking from sleep will not rebuild the dongle link.");
}

void LogindWakeSource::setWakeHandler(std::function<void()> onWake)
{
    onWake_ = std::move(onWake);
}

void LogindWakeSource::prepareForSleep(bool starting)
{
    if (!starting && onWake_)
        onWake_();
}

std::unique_ptr<SystemWakeSource> makeSystemWakeSource()
{
    return std::make_unique<LogindWakeSource>();
}

} // namespace vidmira::platform
