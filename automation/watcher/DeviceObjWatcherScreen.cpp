#include "automation/watcher/DeviceObjWatcherScreen.h"

#include "capture/DeviceObj.h"

namespace vidmira {

DeviceObjWatcherScreen::DeviceObjWatcherScreen(DeviceObj& deviceObj)
    : deviceObj_(deviceObj)
{
}

std::optional<QImage> DeviceObjWatcherScreen::snapshot(const QString& purpose)
{
    std::optional<FrameSnapshot> snapshot = deviceObj_.currentFrameSnapshot(true, purpose);
    if (!snapshot)
        return std::nullopt;
    return snapshot->image;
}

void DeviceObjWatcherScreen::recognizeText(const QImage& image, std::function<void(QString text)> completion)
{
    deviceObj_.extractText(image, [completion = std::move(completion)](std::optional<QString> text) {
        completion(text.value_or(QString()));
    });
}

void DeviceObjWatcherScreen::presentDisplayMessage(const QString& text)
{
    deviceObj_.presentDisplayMessage(text);
}

} // namespace vidmira
