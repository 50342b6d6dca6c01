#include "automation/LastEncodedFrame.h"

#include <cstring>

namespace vidmira {

bool haveSamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    if (a.constBits() == b.constBits() && a.bytesPerLine() == b.bytesPerLine())
        return true;
    const std::size_t rowBytes = (std::size_t(a.width()) * std::size_t(a.depth()) + 7) / 8;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

std::optional<QByteArray> LastEncodedFrame::pngFor(const QString& id, const QImage& source) const
{
    if (png_.isEmpty() || id != id_ || !haveSamePixels(source, source_))
        return std::nullopt;
    return png_;
}

void LastEncodedFrame::remember(const QString& id, const QImage& source, const QByteArray& png)
{
    id_ = id;
    source_ = source;
    png_ = png;
}

} // namespace vidmira
