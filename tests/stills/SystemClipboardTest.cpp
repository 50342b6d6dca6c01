#include "stills/Clipboard.h"
#include "tests/support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace vidmira;

TEST(SystemClipboard, TakesTextAndImages)
{
    const auto clipboard = controller::makeSystemClipboard();
    clipboard->setText(QStringLiteral("word1\nword2"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "word1\nword2");

    QImage still(64, 32, QImage::Format_ARGB32);
    still.fill(QColor(10, 200, 30));
    EXPECT_TRUE(clipboard->setImage(still));
    const QImage back = QGuiApplication::clipboard()->image();
    EXPECT_EQ(back.size(), QSize(64, 32));
    EXPECT_EQ(back.pixelColor(3, 3), QColor(10, 200, 30));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText()); // the image replaced the text

    EXPECT_FALSE(clipboard->setImage(QImage()));
}
