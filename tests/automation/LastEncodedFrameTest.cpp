#include "automation/LastEncodedFrame.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace vidmira;

namespace {

QImage filled(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

TEST(LastEncodedFrameTest, HandsThePngOutOnlyForTheSameIdentifierAndTheSamePixels)
{
    const QImage frame = filled({64, 32}, 0xff102030);
    LastEncodedFrame last;
    EXPECT_FALSE(last.pngFor("a", frame)) << "nothing encoded yet";
    last.remember("a", frame, "PNG-a");

    QImage oneSamplePixelMoved = frame.copy();
    oneSamplePixelMoved.setPixel(63, 31, 0xff102031);
    struct Case {
        const char* name;
        QString id;
        QImage source;
        bool reused;
    };
    const Case cases[] = {
        {"the same image", "a", frame, true},
        {"a copy of its pixels", "a", frame.copy(), true},
        {"another identifier", "b", frame, false},
        {"one pixel off under the same identifier", "a", oneSamplePixelMoved, false},
        {"another size", "a", filled({64, 31}, 0xff102030), false},
        {"another format", "a", filled({64, 32}, 0xff102030, QImage::Format_ARGB32), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = last.pngFor(c.id, c.source);
        EXPECT_EQ(png.has_value(), c.reused);
        if (png) {
            EXPECT_EQ(*png, "PNG-a");
        }
    }
    last.remember("b", oneSamplePixelMoved, "PNG-b");
    EXPECT_FALSE(last.pngFor("a", frame)) << "only the last frame is kept";
    EXPECT_EQ(last.pngFor("b", oneSamplePixelMoved), QByteArray("PNG-b"));
}

TEST(LastEncodedFrameTest, ComparesRegionsRowByRowWithoutTheirParentsPadding)
{
    // Two capture-area views with equal pixels in frames that differ outside them.
    QImage left = filled({100, 50}, 0xff000000), right = filled({100, 50}, 0xffffffff);
    for (QImage* frame : {&left, &right})
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 30; ++x)
                frame->setPixel(x, y, 0xff808080);
    const auto region = [](const QImage& frame) {
        return QImage(frame.constBits() + 10 * frame.bytesPerLine() + 4 * 10, 20, 10, frame.bytesPerLine(),
                      QImage::Format_RGB32);
    };
    EXPECT_TRUE(haveSamePixels(region(left), region(right)));
    EXPECT_FALSE(haveSamePixels(left, right));
}

} // namespace
