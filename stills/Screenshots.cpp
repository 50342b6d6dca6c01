/*
 * Turns the newest captured frame into a still and hands it to the clipboard or writes it as a
 * PNG. Both captures go through makeStill, which converts, crops and detaches the image; saving
 * then encodes it and writes it to the download folder. Failures are logged, and a failed write
 * also goes to the alert queue.
 */
#include "stills/Screenshots.h"

#include "foundation/Console.h"
#include "stills/StillsText.h"
#include "frames/CaptureAreaGeometry.h"
#include "platform/files/DownloadsDirectory.h"
#include "platform/files/SafeFileWrite.h"
#include "platform/time/Clock.h"

#include <QBuffer>
#include <QDateTime>

namespace vidmira::controller {

std::optional<QImage> Screenshots::makeStill(Use use)
{
    const platform::FramePtr frame = frames_.latestCapturedFrame();
    if (!frame) {
        Console::log("No valid video frame available.");
        return std::nullopt;
    }
    const auto image = frameImage(frame);
    if (!image) {
        Console::log("Failed to convert frame to image.");
        return std::nullopt;
    }
    if (const auto area = frames_.captureArea()) {
        // An area that leaves no pixel of the frame gives the whole frame.
        if (const auto crop = snapshotCropRect(*area, image->size())) {
            Console::log(use == Use::copy ? "Applied capture area crop for screenshot."
                                          : "Applied capture area crop for saved screenshot.");
            // Copying the rectangle allocates new pixels, so the crop does not lean on the frame's
            // buffer either.
            return image->copy(*crop);
        }
    }
    // A copy of its own, so the still outlives the frame's buffer without holding it.
    return image->copy();
}

void Screenshots::captureAndCopyScreenshot()
{
    const auto still = makeStill(Use::copy);
    if (!still)
        return;
    // A missing clipboard and one that refuses the image end in the same failure log.
    const auto& clipboard = recognition_.clipboard();
    if (clipboard && clipboard->setImage(*still))
        Console::log("Image copied to clipboard.");
    else
        Console::log("Failed to copy image to clipboard.");
}

void Screenshots::captureAndSaveScreenshot()
{
    if (const auto still = makeStill(Use::save))
        saveImageToDownloads(*still);
}

std::optional<QString> Screenshots::saveImageToDownloads(const QImage& image)
{
    const QDateTime now = wallClockNow();
    const QString fileName = screenshotFileName(now);
    const auto folder = platform::downloadsDirectory();
    if (!folder) {
        Console::log("Failed to find downloads directory.");
        return std::nullopt;
    }
    // The PNG is built in memory first, so a failed encoding leaves no file behind.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        Console::log("Failed to convert QImage to PNG data.");
        return std::nullopt;
    }
    const auto written = platform::writeNewFile(*folder, fileName, png);
    // Only this failure raises an alert; a missing folder or a failed encoding is just logged.
    if (const auto* error = std::get_if<platform::FileWriteError>(&written)) {
        Console::log(QStringLiteral("Failed to save image to downloads: ") + error->description);
        alerts_.showFromAnyThread(error->description);
        return std::nullopt;
    }
    // The path is the one writeNewFile reports, not one put together from folder and fileName.
    const QString path = std::get<QString>(written);
    Console::log(QStringLiteral("Image saved to ") + path + u'.');
    return path;
}

} // namespace vidmira::controller
