#pragma once

#include "automation/watcher/WatcherScreen.h"

namespace vidmira {

class DeviceObj;

// The watcher's screen over the capture engine's controller.
class DeviceObjWatcherScreen final : public WatcherScreen {
public:
    explicit DeviceObjWatcherScreen(DeviceObj& deviceObj);

    std::optional<QImage> snapshot(const QString& purpose) override;
    void recognizeText(const QImage& image, std::function<void(QString text)> completion) override;
    void presentDisplayMessage(const QString& text) override;

private:
    DeviceObj& deviceObj_;
};

} // namespace vidmira
