#pragma once

#include "frames/FrameSnapshot.h"
#include "platform/image/PngEncoder.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace vidmira {

// How a captured image is reduced for a client: the output size, the source pixels per
// output pixel, and the limits that were in effect (only positive ones count).
struct AutomationImagePlan {
    int width = 1;
    int height = 1;
    double coordinateScaleX = 1.0;
    double coordinateScaleY = 1.0;
    std::optional<std::int64_t> maxWidth;
    std::optional<std::int64_t> maxHeight;
};

// One returned frame's fingerprint and geometry, never its pixels: enough to tell later
// whether the display still shows it and to map its pixels back onto the source.
struct CachedFrame {
    std::vector<std::uint8_t> fingerprint;
    int width = 0;
    int height = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int cropX = 0;
    int cropY = 0;
    double coordinateScaleX = 1.0;
    double coordinateScaleY = 1.0;
    std::optional<std::int64_t> maxWidth;
    std::optional<std::int64_t> maxHeight;
    bool appliesCaptureArea = false;
};

// Scales down to fit both limits, never up, keeping the aspect ratio.
AutomationImagePlan automationImagePlan(QSize image, std::optional<std::int64_t> maxWidth,
                                        std::optional<std::int64_t> maxHeight);

CachedFrame cachedFrame(const FrameSnapshot& snapshot, bool applyingCaptureArea, const AutomationImagePlan& plan);

// The geometry as text, with locale-free numbers, e.g.
// "1280x720|source=1920x1080|crop=0,0|scale=1.500000,1.500000|max=1280xnil|area=0".
QString frameDescriptor(const CachedFrame& frame);
// Lower-case hex SHA-256 of the fingerprint bytes followed by the descriptor's UTF-8.
QString frameID(const CachedFrame& frame);

// Whether the display moved on from old: any change of geometry, limits or capture-area
// flag, else a share of clearly changed fingerprint samples of at least minimumDifference.
bool isFrameChangeMeaningful(const CachedFrame& old, const CachedFrame& candidate, double minimumDifference);

// The image reduced to the plan's size with smooth filtering, encoded as PNG. Any thread.
// Throws VidmiraAutomationError when the image cannot be resized or encoded.
QByteArray encodedAutomationImage(const QImage& image, const AutomationImagePlan& plan,
                                  const platform::PngEncoder& encoder);

// How many worker threads help encode a frame on a machine with hardwareThreads: about
// half of them, so that a capture leaves the rest of the machine room, and at most five,
// past which a 1080p frame's bands get too small to gain.
int automationPngWorkers(unsigned hardwareThreads);

// The most recently stored frames under their identifiers; storing again makes a frame the
// newest, reading does not reorder.
class AutomationFrameCache {
public:
    explicit AutomationFrameCache(std::size_t capacity)
        : capacity_(capacity)
    {
    }

    void store(const QString& id, const CachedFrame& frame);
    const CachedFrame* find(const QString& id) const;
    // Identifiers, oldest first.
    const std::deque<QString>& order() const { return order_; }

private:
    std::size_t capacity_;
    std::map<QString, CachedFrame> frames_;
    std::deque<QString> order_;
};

} // namespace vidmira
