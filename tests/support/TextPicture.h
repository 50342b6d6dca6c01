#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>

#include <vector>

namespace vidmira::testing {

// Lines of dark text on a light picture, as a screen shows them, with where each line's
// ink lies (pixels, origin top left). Needs a GUI application for the fonts.
struct TextPicture {
    QImage image;
    std::vector<QRect> lineRects;
};

inline TextPicture drawTextPicture(const QStringList& lines, const QString& family, int pixelSize,
                                   QSize size = {1920, 1080}, QPoint origin = {120, 200}, int lineSpacing = 0)
{
    TextPicture picture{QImage(size, QImage::Format_ARGB32), {}};
    picture.image.fill(QColor(250, 250, 250));
    QFont font(family);
    font.setPixelSize(pixelSize);
    QPainter painter(&picture.image);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    const QFontMetrics metrics(font);
    const int step = lineSpacing > 0 ? lineSpacing : metrics.height() * 2;
    int baseline = origin.y() + metrics.ascent();
    for (const auto& line : lines) {
        painter.drawText(QPoint(origin.x(), baseline), line);
        picture.lineRects.push_back(metrics.tightBoundingRect(line).translated(origin.x(), baseline));
        baseline += step;
    }
    return picture;
}

} // namespace vidmira::testing
