#include "frames/FrameSnapshot.h"

#include "frames/CaptureAreaGeometry.h"
#include "frames/CaptureAreaText.h"
#include "platform/video/FourCharCode.h"

#include <bit>

namespace vidmira {
namespace {

// QImage's 32-bit formats are native-endian words; on a little-endian machine
// Format_RGB32 lays its bytes out B, G, R, X exactly as a BGRA frame does.
static_assert(std::endian::native == std::endian::little, "frame images assume a little-endian machine");

void releaseFrame(void* holder)
{
    delete static_cast<platform::FramePtr*>(holder);
}

QImage sharedImage(const platform::FramePtr& frame, const std::uint8_t* first, int width, int height)
{
    // A capture frame is opaque whatever its fourth byte holds, hence RGB32 and not ARGB32.
    return QImage(first, width, height, qsizetype(frame->stride(0)), QImage::Format_RGB32, releaseFrame,
                  new platform::FramePtr(frame));
}

} // namespace

std::optional<QImage> frameImage(const platform::FramePtr& frame)
{
    if (!frame || frame->pixelFormat() != platform::pixelformat::bgra || frame->planeCount() != 1
        || frame->stride(0) < std::size_t(frame->width()) * 4 || frame->rows(0) < frame->height())
        return std::nullopt;
    QImage image = sharedImage(frame, frame->plane(0), frame->width(), frame->height());
    if (image.isNull())
        return std::nullopt;
    return image;
}

QImage croppedFrameImage(const QImage& image, const QRect& crop)
{
    // The sub-image starts at the crop's first pixel and keeps the whole image's row
    // stride; it holds a copy of the whole image (shared memory, not pixels), which keeps
    // the frame alive.
    const std::uint8_t* first = image.constBits() + qsizetype(crop.y()) * image.bytesPerLine() + 4 * qsizetype(crop.x());
    return QImage(first, crop.width(), crop.height(), image.bytesPerLine(), image.format(),
                  [](void* holder) { delete static_cast<QImage*>(holder); }, new QImage(image));
}

std::optional<FrameSnapshot> makeFrameSnapshot(
    const platform::FramePtr& frame, const std::optional<QRectF>& captureArea, const QString& purpose,
    const std::function<std::optional<FrameFingerprint>(const platform::VideoFrame&, const std::optional<QRectF>&)>&
        fingerprint,
    const SnapshotLog& log)
{
    if (!frame) {
        log(QStringLiteral("No valid video frame available for %1.").arg(purpose));
        return std::nullopt;
    }
    auto image = frameImage(frame);
    if (!image) {
        log(QStringLiteral("Failed to convert frame to image for %1.").arg(purpose));
        return std::nullopt;
    }
    // Fingerprinted before the crop: an area off the frame ends here.
    auto samples = fingerprint(*frame, captureArea);
    if (!samples) {
        log(QStringLiteral("Failed to fingerprint frame for %1.").arg(purpose));
        return std::nullopt;
    }
    const QSize sourceSize = image->size();
    if (!captureArea)
        return FrameSnapshot{*image, std::move(*samples), sourceSize, std::nullopt};

    auto crop = snapshotCropRect(*captureArea, sourceSize);
    QImage cropped = crop ? croppedFrameImage(*image, *crop) : QImage();
    if (cropped.isNull()) {
        log(QStringLiteral("Capture area %1 is invalid for %2x%3 frame; %4 canceled.")
                .arg(captureAreaText(*captureArea), QString::number(sourceSize.width()),
                     QString::number(sourceSize.height()), purpose));
        return std::nullopt;
    }
    log(QStringLiteral("Applied %1x%2 capture area for %3.")
            .arg(QString::number(crop->width()), QString::number(crop->height()), purpose));
    return FrameSnapshot{std::move(cropped), std::move(*samples), sourceSize, crop};
}

} // namespace vidmira
