#include "ScenarioFrames.h"

#include "platform/time/Clock.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace vidmira::testbed {

namespace {

void drawBars(QImage& image)
{
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue,
                                  Qt::black};
    QPainter painter(&image);
    const int count = static_cast<int>(std::size(bars));
    for (int i = 0; i < count; ++i) {
        const int left = image.width() * i / count;
        const int right = image.width() * (i + 1) / count;
        painter.fillRect(left, 0, right - left, image.height(), bars[i]);
    }
}

void drawText(QImage& image, const QStringList& lines)
{
    image.fill(Qt::white);
    if (lines.isEmpty())
        return;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    // Large enough to read: a twentieth of the height, at least 16 pixels.
    font.setPixelSize(std::max(16, image.height() / 20));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const int margin = font.pixelSize();
    int baseline = margin + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(margin, baseline, line);
        baseline += metrics.lineSpacing();
    }
}

} // namespace

QImage renderFramePicture(const FrameSource& source, QSize size, long variant)
{
    QImage picture(size, QImage::Format_ARGB32);
    switch (source.kind) {
    case FrameSource::Kind::bars:
        drawBars(picture);
        break;
    case FrameSource::Kind::text:
        drawText(picture, source.lines);
        break;
    case FrameSource::Kind::image:
        picture = source.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32);
        break;
    }
    if (variant % 2 != 0) {
        if (source.kind == FrameSource::Kind::text && !source.changedLines.isEmpty())
            drawText(picture, source.changedLines);
        else
            picture.invertPixels();
    }
    return picture;
}

platform::simulated::FramePainter makeFramePainter(const FrameSource& source, std::optional<double> changeEvery,
                                                   const std::vector<QSize>& sizes)
{
    struct Cache {
        std::mutex lock;
        std::map<std::pair<std::pair<int, int>, long>, QImage> pictures;
    };
    auto cache = std::make_shared<Cache>();
    for (const QSize& size : sizes) {
        if (size.width() < 1 || size.height() < 1)
            continue;
        for (long variant = 0; variant < (changeEvery ? 2 : 1); ++variant)
            cache->pictures[{{size.width(), size.height()}, variant}] = renderFramePicture(source, size, variant);
    }
    const double start = platform::processClock().uptime();
    return [source, changeEvery, cache, start](platform::VideoFrame& frame, std::uint64_t) {
        if (frame.width() < 1 || frame.height() < 1)
            return;
        const long variant =
            changeEvery ? static_cast<long>(std::floor((platform::processClock().uptime() - start) / *changeEvery)) : 0;
        QImage picture;
        {
            std::lock_guard guard(cache->lock);
            auto& cached = cache->pictures[{{frame.width(), frame.height()}, variant % 2}];
            if (cached.isNull())
                cached = renderFramePicture(source, QSize(frame.width(), frame.height()), variant);
            picture = cached;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width()) * 4;
        for (int row = 0; row < frame.height(); ++row)
            std::memcpy(frame.mutablePlane(0) + row * frame.stride(0), picture.constScanLine(row), rowBytes);
    };
}

} // namespace vidmira::testbed
