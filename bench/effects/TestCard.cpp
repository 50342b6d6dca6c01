#include "bench/effects/TestCard.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace vidmira::bench {

QImage makeTestCard(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(Qt::black);
    QPainter painter(&image);
    const int w = size.width();
    const int h = size.height();
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i)
        painter.fillRect(QRect(i * w / 8, 0, w / 8 + 1, h / 2), bars[i]);
    QLinearGradient ramp(0, 0, w, 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(QRect(0, h / 2, w, h / 8), ramp);
    for (int x = 0; x < w / 2; x += 4)
        painter.fillRect(QRect(x, h * 5 / 8, 2, h / 8), Qt::white);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(8, h / 10));
    painter.setFont(font);
    painter.drawText(QRect(w / 2, h * 5 / 8, w / 2, h * 3 / 8), Qt::AlignCenter, QStringLiteral("Vidmira 42"));
    painter.setBrush(QColor(255, 160, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(w / 4, h * 7 / 8), h / 10, h / 10);
    return image;
}

} // namespace vidmira::bench
