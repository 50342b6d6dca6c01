#pragma once

#include "frames/FrameFingerprint.h"
#include "platform/video/VideoFrame.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace vidmira {

// One captured frame as the rest of the system receives it.
struct FrameSnapshot {
    QImage image;                  // the frame, or only the cropped region when a crop applied
    FrameFingerprint fingerprint;  // of the same region as image
    QSize sourceSize;              // the whole frame before any crop
    std::optional<QRect> cropRect; // the crop applied, whole pixels, origin top-left
};

// The frame's pixels as an image, read-only and sharing the frame's memory (the image
// keeps the frame alive). Absent for a frame that is not 32-bit BGRA.
std::optional<QImage> frameImage(const platform::FramePtr& frame);

// The part crop of a frame image, sharing the same memory; crop must lie on the image.
QImage croppedFrameImage(const QImage& image, const QRect& crop);

using SnapshotLog = std::function<void(const QString& line)>;

// A snapshot of frame, cropped to captureArea when one is given (the caller passes it
// only when the capture area is to be applied). fingerprint computes the fingerprint of
// the same frame and area. Every failure, and an applied crop, is reported through log
// with purpose, the caller's short description of what the snapshot is for.
std::optional<FrameSnapshot> makeFrameSnapshot(
    const platform::FramePtr& frame, const std::optional<QRectF>& captureArea, const QString& purpose,
    const std::function<std::optional<FrameFingerprint>(const platform::VideoFrame&, const std::optional<QRectF>&)>&
        fingerprint,
    const SnapshotLog& log);

} // namespace vidmira
