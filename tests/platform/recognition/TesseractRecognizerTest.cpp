#include "platform/recognition/TesseractRecognizer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TextPicture.h"

#include <gtest/gtest.h>

using namespace vidmira;
using namespace vidmira::platform;
using vidmira::testing::drawTextPicture;

namespace {

// A box in the recogniser's form (normalised, y up) back in pixels with y down.
QRectF pixelRect(const QRectF& box, QSize size)
{
    return QRectF(box.x() * size.width(), (1.0 - box.y() - box.height()) * size.height(), box.width() * size.width(),
                  box.height() * size.height());
}

} // namespace

TEST(TesseractRecognizer, ReadsTwoLinesWhereTheyWereDrawn)
{
    const QStringList drawn{QStringLiteral("The quick brown fox jumps over the lazy dog"),
                            QStringLiteral("Vidmira reads 1920 pixels: cd /tmp/work")};
    TesseractRecognizer recognizer;
    for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")}) {
        SCOPED_TRACE(family.toStdString());
        const auto picture = drawTextPicture(drawn, family, 28);
        RecognitionRequest request;
        const auto lines = recognizer.perform(request, picture.image);
        ASSERT_EQ(lines.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(lines[i].text, drawn[i]);
            const QRectF found = pixelRect(lines[i].box, picture.image.size());
            const QRectF expected = picture.lineRects[i];
            // Within a few pixels of the ink on every side.
            EXPECT_NEAR(found.left(), expected.left(), 4);
            EXPECT_NEAR(found.right(), expected.right(), 4);
            EXPECT_NEAR(found.top(), expected.top(), 4);
            EXPECT_NEAR(found.bottom(), expected.bottom(), 4);
        }
        // The box of a character range is the union of the word boxes it touches.
        const auto& first = lines[0];
        const auto quickBrown = first.boundingBox(first.text.indexOf(QStringLiteral("ick b")), 5);
        ASSERT_TRUE(quickBrown);
        EXPECT_EQ(*quickBrown, first.words[1].box.united(first.words[2].box));
        EXPECT_FALSE(first.boundingBox(3, 1)); // the blank between two words
    }
}

TEST(TesseractRecognizer, BlankPictureAndCancelledRequest)
{
    TesseractRecognizer recognizer;
    QImage blank(64, 64, QImage::Format_Grayscale8);
    blank.fill(Qt::white);
    RecognitionRequest request;
    EXPECT_TRUE(recognizer.perform(request, blank).empty());

    request.cancel();
    try {
        recognizer.perform(request, blank);
        FAIL() << "a cancelled request ran";
    } catch (const RecognitionError& error) {
        EXPECT_TRUE(error.cancelled());
    }
}

TEST(TesseractRecognizer, MissingLanguageDataIsNamed)
{
    qputenv("TESSDATA_PREFIX", "/nonexistent/tessdata");
    TesseractRecognizer recognizer;
    RecognitionRequest request;
    try {
        recognizer.perform(request, QImage(8, 8, QImage::Format_Grayscale8));
        FAIL() << "recognised without language data";
    } catch (const RecognitionError& error) {
        EXPECT_FALSE(error.cancelled());
        EXPECT_EQ(QString::fromStdString(error.what()), TesseractRecognizer::missingLanguageDataText());
    }
    qunsetenv("TESSDATA_PREFIX");
}

TEST(RecognizedLine, WordsJoinWithBlanksAndRangesMapToWords)
{
    const auto line = makeRecognizedLine({{"ab", QRectF(0.1, 0.5, 0.1, 0.1)},
                                          {"cd", QRectF(0.3, 0.5, 0.1, 0.1)},
                                          {"e", QRectF(0.5, 0.4, 0.1, 0.2)}});
    EXPECT_EQ(line.text, "ab cd e");
    EXPECT_EQ(line.box, QRectF(0.1, 0.4, 0.5, 0.2));
    struct Case {
        qsizetype start, length;
        std::optional<QRectF> box;
    };
    const Case cases[] = {
        {0, 1, QRectF(0.1, 0.5, 0.1, 0.1)},
        {1, 3, QRectF(0.1, 0.5, 0.3, 0.1)},
        {2, 1, std::nullopt},
        {0, 7, QRectF(0.1, 0.4, 0.5, 0.2)},
        {6, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line.boundingBox(c.start, c.length), c.box) << c.start << "+" << c.length;
}
