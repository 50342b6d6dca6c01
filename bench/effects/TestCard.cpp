#include "bench/effects/TestCard.h"

#include "display/effects/EffectGL.h"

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

unsigned uploadTexture(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, int(rgba.bytesPerLine() / 4));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

Drawable makeDrawable(QSize size)
{
    Drawable drawable;
    drawable.size = size;
    glGenTextures(1, &drawable.texture);
    glBindTexture(GL_TEXTURE_2D, drawable.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &drawable.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, drawable.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, drawable.texture, 0);
    return drawable;
}

QImage readDrawable(const Drawable& drawable)
{
    QImage image(drawable.size, QImage::Format_RGBA8888);
    glBindFramebuffer(GL_FRAMEBUFFER, drawable.framebuffer);
    glReadPixels(0, 0, drawable.size.width(), drawable.size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image;
}

} // namespace vidmira::bench
