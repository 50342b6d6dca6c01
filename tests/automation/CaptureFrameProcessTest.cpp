// capture_frame of the whole application, over the socket: the PNG holds the simulated
// device's frame exactly, whatever its size, the first time and when asked again.
#include "tests/automation/TestbedProcess.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

using vidmira::tests::TestbedProcess;

namespace {

// The test bed's colour bars: eight, each from width * i / 8 to width * (i + 1) / 8.
QImage bars(int width, int height)
{
    const QRgb colours[] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                            qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 0, 0)};
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        int bar = 0;
        while (width * (bar + 1) / 8 <= x)
            ++bar;
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, colours[bar]);
    }
    return image;
}

QImage pngOf(const QJsonObject& frame)
{
    QImage png;
    png.loadFromData(QByteArray::fromBase64(frame.value("png_base64").toString().toLatin1()), "PNG");
    return png.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(CaptureFrameProcessTest, ThePngHoldsTheFramesPixelsExactly)
{
    const QSize sizes[] = {{1920, 1080}, {1366, 768}, {3840, 2160}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        TestbedProcess app;
        ASSERT_NO_FATAL_FAILURE(app.start(QStringLiteral(R"({"settings": {"automationReadAccessEnabled": true},
            "devices": [{"uniqueID": "sim-bars", "localizedName": "Bars", "manufacturer": "Test", "modelID": "1234:5678",
            "formats": [{"width": %1, "height": %2, "fourcc": "YUYV", "rates": [30]}], "frames": {"pattern": "bars"}}]})")
                                              .arg(size.width())
                                              .arg(size.height())
                                              .toUtf8()));
        const QImage expected = bars(size.width(), size.height());
        const QJsonObject first = app.call("capture_frame");
        ASSERT_FALSE(first.contains("error")) << first.value("error").toString().toStdString();
        EXPECT_EQ(pngOf(first), expected);
        // The screen has not changed: the same frame, and the same pixels once more.
        const QJsonObject again = app.call("capture_frame");
        EXPECT_EQ(again.value("id"), first.value("id"));
        EXPECT_EQ(pngOf(again), expected);
        const QJsonObject reduced = app.call("capture_frame", {{"max_width", 640}});
        EXPECT_EQ(pngOf(reduced).width(), 640);
        EXPECT_EQ(pngOf(app.call("capture_frame")), expected);
        app.terminate();
    }
}
