#pragma once

#include "frames/FrameSource.h"
#include "stills/SaveErrorAlerts.h"
#include "stills/TextRecognition.h"

#include <QImage>
#include <QString>

#include <optional>

namespace vidmira::controller {

// Stills of the newest frame: copied to the clipboard or saved as a PNG file in the
// download folder, cropped to the capture area when one is set. Main thread.
class Screenshots {
public:
    // Stills of frames' pictures; copies go to recognition's clipboard, failed saves to alerts.
    Screenshots(const FrameSource& frames, const TextRecognition& recognition, SaveErrorAlerts& alerts)
        : frames_(frames), recognition_(recognition), alerts_(alerts)
    {
    }

    void captureAndCopyScreenshot();
    void captureAndSaveScreenshot();
    // Answers the path written, absent after a failure (which is logged and alerted).
    std::optional<QString> saveImageToDownloads(const QImage& image);

private:
    enum class Use { copy, save };
    std::optional<QImage> makeStill(Use use);

    const FrameSource& frames_;
    const TextRecognition& recognition_;
    SaveErrorAlerts& alerts_;
};

} // namespace vidmira::controller
