#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace vidmira {
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// Stills of the newest frame: copied to the clipboard or saved as a PNG file in the
// download folder, cropped to the capture area when one is set. Main thread.
class Screenshots {
public:
    explicit Screenshots(DeviceObj& owner) : owner_(owner) {}

    void captureAndCopyScreenshot();
    void captureAndSaveScreenshot();
    // Answers the path written, absent after a failure (which is logged and alerted).
    std::optional<QString> saveImageToDownloads(const QImage& image);

private:
    enum class Use { copy, save };
    std::optional<QImage> makeStill(Use use);

    DeviceObj& owner_;
};

} // namespace vidmira::controller
