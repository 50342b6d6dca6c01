#pragma once

#include "frames/FrameFingerprint.h"
#include "frames/FrameSnapshot.h"
#include "platform/video/VideoFrame.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace vidmira {

// The pictures the capture delivers, as the stills, the text log and the recording see
// them: the newest frame, the crop rectangle set on it, and pictures and fingerprints made
// of it.
class FrameSource {
public:
    // Any thread.
    virtual platform::FramePtr latestCapturedFrame() const = 0;
    // Main thread: the crop rectangle in frame pixels; absent when none is set.
    virtual std::optional<QRectF> captureArea() const = 0;
    // Main thread: the newest frame as an image with its fingerprint, cropped to the
    // capture area when asked and one is set. purpose names the use in log lines.
    virtual std::optional<FrameSnapshot> currentFrameSnapshot(bool applyingCaptureArea,
                                                              const QString& purpose) const = 0;
    // Any thread; with applyingCaptureArea the main thread only, since it reads the area.
    virtual std::optional<FrameFingerprint> frameFingerprint(const platform::VideoFrame& frame,
                                                             bool applyingCaptureArea, int width,
                                                             int height) const = 0;

protected:
    ~FrameSource() = default;
};

} // namespace vidmira
