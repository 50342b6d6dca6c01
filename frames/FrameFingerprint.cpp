#include "frames/FrameFingerprint.h"

#include "frames/CaptureAreaGeometry.h"
#include "platform/video/FourCharCode.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vidmira {

FrameFingerprintResult sampleFrameFingerprint(const platform::VideoFrame& frame, const std::optional<QRectF>& area,
                                              int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return {{}, FrameFingerprintFailure::emptyGrid};
    if (frame.pixelFormat() != platform::pixelformat::bgra)
        return {{}, FrameFingerprintFailure::notBGRA};

    const int width = frame.width();
    const int height = frame.height();
    QRectF region(0, 0, width, height);
    if (area) {
        auto inside = fingerprintRegion(*area, QSize(width, height));
        if (!inside)
            return {{}, FrameFingerprintFailure::emptyRegion};
        region = *inside;
    }

    const std::size_t stride = frame.stride(0);
    if (stride < std::size_t(width) * 4 || frame.rows(0) < height)
        return {{}, FrameFingerprintFailure::unreadable};

    const QRect pixels = wholePixelRect(region);
    const int x0 = std::max(pixels.left(), 0);
    const int y0 = std::max(pixels.top(), 0);
    const int x1 = std::min(pixels.left() + pixels.width(), width);
    const int y1 = std::min(pixels.top() + pixels.height(), height);
    if (x0 >= x1 || y0 >= y1)
        return {{}, FrameFingerprintFailure::emptyRegion};
    // 64-bit products: a span times twice the grid size may exceed 32 bits for large grids.
    const std::int64_t spanX = x1 - x0;
    const std::int64_t spanY = y1 - y0;

    // The sample positions are worked out once per column and once per row: a division per
    // sample costs more than the sampling itself.
    std::vector<std::size_t> columnOffsets(static_cast<std::size_t>(columns));
    for (int j = 0; j < columns; ++j) {
        const std::int64_t x =
            std::min<std::int64_t>(x0 + spanX * (2 * std::int64_t(j) + 1) / (2 * std::int64_t(columns)), x1 - 1);
        columnOffsets[std::size_t(j)] = 4 * std::size_t(x);
    }
    auto rowStart = [&](int i) {
        const std::int64_t y =
            std::min<std::int64_t>(y0 + spanY * (2 * std::int64_t(i) + 1) / (2 * std::int64_t(rows)), y1 - 1);
        return frame.plane(0) + std::size_t(y) * stride;
    };
    // A frame fresh from the device is not in the cache, and every sample lies on a cache
    // line of its own: the next rows' lines are asked for while this row is read, so that
    // the memory fetches overlap instead of following one another.
    constexpr int rowsAhead = 2;
    auto prefetchRow = [&](const std::uint8_t* row) {
        for (std::size_t offset : columnOffsets)
            __builtin_prefetch(row + offset);
    };
    for (int i = 0; i < std::min(rowsAhead, rows); ++i)
        prefetchRow(rowStart(i));

    FrameFingerprint samples(std::size_t(columns) * std::size_t(rows));
    std::uint8_t* sample = samples.data();
    for (int i = 0; i < rows; ++i) {
        if (i + rowsAhead < rows)
            prefetchRow(rowStart(i + rowsAhead));
        const std::uint8_t* row = rowStart(i);
        for (std::size_t offset : columnOffsets) {
            const std::uint8_t* pixel = row + offset;
            const unsigned blue = pixel[0];
            const unsigned green = pixel[1];
            const unsigned red = pixel[2];
            *sample++ = static_cast<std::uint8_t>((54 * red + 183 * green + 19 * blue) >> 8);
        }
    }
    return {std::move(samples), std::nullopt};
}

double frameFingerprintDifference(const FrameFingerprint& a, const FrameFingerprint& b)
{
    if (a.empty() || a.size() != b.size())
        return 1.0;
    std::size_t differing = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::abs(int(a[k]) - int(b[k])) >= frameFingerprintSampleTolerance)
            ++differing;
    }
    return double(differing) / double(a.size());
}

QString frameFingerprintSkippedText()
{
    return QStringLiteral("Frame fingerprint skipped: expected BGRA pixel buffer.");
}

} // namespace vidmira
