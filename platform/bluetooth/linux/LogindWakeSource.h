#pragma once

#include "platform/bluetooth/SystemWakeSource.h"

#include <QObject>

namespace vidmira::platform {

// Listens for logind's PrepareForSleep signal; its argument false means the system resumed.
class LogindWakeSource final : public QObject, public SystemWakeSource {
    Q_OBJECT
public:
    LogindWakeSource();
    void setWakeHandler(std::function<void()> onWake) override;
    bool isListening() const { return listening_; }

private slots:
    void prepareForSleep(bool starting);

private:
    std::function<void()> onWake_;
    bool listening_ = false;
};

} // namespace vidmira::platform
