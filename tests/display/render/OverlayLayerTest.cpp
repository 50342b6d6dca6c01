#include "display/render/OverlayLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace vidmira {
namespace {

QImage drawn(QSize size, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

// Not premultiplied, one pixel of it seen.
QImage straightAlpha()
{
    QImage image(QSize(70, 10), QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    image.setPixelColor(5, 5, QColor(0, 0, 255, 40));
    return image;
}

TEST(OverlayLayerTest, OnlyTheTilesWithSomethingToShowAreBlendedInRowRuns)
{
    struct Case {
        const char* name;
        QImage image;
        std::vector<QRect> runs;
    };
    const Case cases[] = {
        {"nothing drawn", drawn(QSize(256, 192), [](QPainter&) {}), {}},
        {"one pixel", drawn(QSize(256, 192), [](QPainter& p) { p.fillRect(130, 70, 1, 1, QColor(0, 0, 0, 1)); }),
         {QRect(128, 64, 64, 64)}},
        {"an outline",
         drawn(QSize(256, 192),
               [](QPainter& p) {
                   p.setPen(Qt::white);
                   p.drawRect(0, 0, 255, 191);
               }),
         {QRect(0, 0, 256, 64), QRect(0, 64, 64, 64), QRect(192, 64, 64, 64), QRect(0, 128, 256, 64)}},
        {"cut at the edges", drawn(QSize(100, 70), [](QPainter& p) { p.fillRect(90, 66, 4, 4, Qt::red); }),
         {QRect(64, 64, 36, 6)}},
        {"another format", straightAlpha(), {QRect(0, 0, 64, 10)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleTileRuns(c.image, 64), c.runs) << c.name;
    EXPECT_TRUE(visibleTileRuns(QImage(), 64).empty());
}

} // namespace
} // namespace vidmira
