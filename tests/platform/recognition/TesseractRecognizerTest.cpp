#include "platform/recognition/TesseractRecognizer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TextPicture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <pthread.h>
#include <thread>
#include <time.h>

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

TEST(TesseractRecognizer, ARequestCancelledWhileItRunsStopsWithoutItsLines)
{
    // A terminal full of small text: a recognition of several seconds.
    QStringList rows;
    for (int row = 0; row < 27; ++row)
        rows.append(QStringLiteral("%1 compiling module_%2.cpp into objects/module_%2.o, warnings 0, errors 0, "
                                   "queue depth %3, elapsed %4 s, disk 71% free")
                        .arg(row + 1)
                        .arg(row * 7 + 3)
                        .arg(row % 5)
                        .arg(row * 13 % 100));
    const QImage screen = drawTextPicture(rows, QStringLiteral("DejaVu Sans Mono"), 22, {1920, 1080}, {24, 24}, 38).image;
    TesseractRecognizer recognizer;
    RecognitionRequest request;
    std::atomic<bool> loaded{false};
    std::promise<std::optional<RecognitionError>> outcome;
    auto ended = outcome.get_future();
    std::thread worker([&] {
        RecognitionRequest warmUp;
        recognizer.perform(warmUp, QImage(64, 64, QImage::Format_Grayscale8));
        loaded = true;
        try {
            recognizer.perform(request, screen);
            outcome.set_value(std::nullopt);
        } catch (const RecognitionError& error) {
            outcome.set_value(error);
        }
    });
    clockid_t workerClock{};
    ASSERT_EQ(pthread_getcpuclockid(worker.native_handle(), &workerClock), 0);
    const auto workerSeconds = [&] {
        timespec used{};
        clock_gettime(workerClock, &used);
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    };
    // Cancelled once the engine has worked half a second on the screen: in the midst of it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!loaded && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    const double started = workerSeconds();
    while (workerSeconds() < started + 0.5 && std::chrono::steady_clock::now() < giveUp
           && ended.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    }
    request.cancel();
    const bool stopped = ended.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    worker.join();
    ASSERT_TRUE(stopped);
    const auto error = ended.get();
    ASSERT_TRUE(error) << "the cancelled request handed out its lines";
    EXPECT_TRUE(error->cancelled());
    EXPECT_EQ(QString::fromStdString(error->what()), "The text recognition request was cancelled.");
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
