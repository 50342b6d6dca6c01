#include "tests/stills/StillsScenario.h"
#include "tests/support/QtPrinters.h"

#include <thread>

using namespace vidmira;
using namespace vidmira::testing;

namespace {

const QString preparing = QStringLiteral("Preparing text recognition… try again in a moment.");

} // namespace

class TextRecognitionScenario : public StillsScenario {};

TEST_F(TextRecognitionScenario, FeaturesBeforeTheWarmUpAskToWaitAndStartItOnce)
{
    recognizer->holdNext();
    deliverFrame();
    controller->captureAndCopyText();
    recognizer->waitUntilHeld();
    EXPECT_FALSE(controller->ensureTextRecognitionReady());
    controller->startTextLogging();
    settle();
    EXPECT_EQ(messages(), QStringList(3, preparing));
    EXPECT_FALSE(controller->isTextLogging());
    recognizer->release();
    drain();
    EXPECT_TRUE(controller->isTextRecognitionReady());
    EXPECT_EQ(recognizer->calls(), 1); // one warm-up pass, nothing else
    EXPECT_EQ(recognizer->imageSizes().front(), QSize(64, 64));
    EXPECT_EQ(takeLog().count(QStringLiteral("Text recognition warm-up complete; OCR features are ready.")), 1);
    EXPECT_FALSE(clipboard->text);
}

TEST_F(TextRecognitionScenario, FailingWarmUpRetriesThreeSecondsApartThirteenTimesThenEnablesAnyway)
{
    recognizer->script({QStringLiteral("model not loaded")});
    controller->startTextRecognitionPrewarmIfNeeded();
    drain();
    for (int step = 0; step < 500; ++step)
        advanceHoldingRecognition(0.1);
    EXPECT_TRUE(controller->isTextRecognitionReady());
    const auto times = recognizer->times();
    ASSERT_EQ(times.size(), 13u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 3.0 - 1e-9);
        EXPECT_LE(times[i] - times[i - 1], 3.1 + 1e-9);
    }
    const auto log = takeLog();
    EXPECT_EQ(log.count(QStringLiteral("Text recognition warm-up pass failed (will retry): model not loaded")), 13);
    EXPECT_EQ(log.count(QStringLiteral(
                  "Text recognition warm-up did not confirm after retries; enabling OCR features anyway.")),
              1);
}

TEST_F(TextRecognitionScenario, WarmUpThatSucceedsLaterStopsRetrying)
{
    recognizer->script({QStringLiteral("busy"), QStringLiteral("busy"), QStringList{}});
    controller->startTextRecognitionPrewarmIfNeeded();
    for (int step = 0; step < 200; ++step) {
        clock.advance(0.1);
        drain();
    }
    EXPECT_TRUE(controller->isTextRecognitionReady());
    EXPECT_EQ(recognizer->calls(), 3);
}

TEST_F(TextRecognitionScenario, TheEndOfTheEventLoopWaitsForAWarmUpStillRunning)
{
    recognizer->holdNext();
    controller->startTextRecognitionPrewarmIfNeeded();
    recognizer->waitUntilHeld();
    std::thread releaser([this] { recognizer->release(); });
    EXPECT_TRUE(controller->finishBackgroundWork());
    // The warm-up has left the recogniser: nothing of it can run once the application is gone.
    EXPECT_EQ(recognizer->calls(), 1);
    releaser.join();
}

TEST_F(TextRecognitionScenario, CopyTextPutsTheLinesOnTheClipboardAndLogsOnlyTheirLength)
{
    makeReady();
    deliverFrame();
    controller->setCaptureArea(QRectF(10, 20, 100, 50));
    takeLog();
    recognizer->script({QStringList{QStringLiteral("word1 pässword"), QStringLiteral("word2")}});
    controller->captureAndCopyText();
    drain();
    EXPECT_EQ(clipboard->text, "word1 pässword\nword2");
    EXPECT_EQ(recognizer->imageSizes().back(), QSize(100, 50)); // the capture area only
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Copied text to clipboard.")});
    const auto log = takeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Extracted text copied to clipboard: 20 characters"))) << qPrintable(log.join('\n'));
    EXPECT_TRUE(log.filter(QStringLiteral("pässword")).isEmpty());
}

TEST_F(TextRecognitionScenario, CopyTextWithoutTextOrWithAFailureLeavesTheClipboard)
{
    makeReady();
    deliverFrame();
    struct Case {
        FakeTextRecognizer::Answer answer;
        QStringList log;
    };
    const Case cases[] = {
        {QStringList{}, {QStringLiteral("No text recognized.")}},
        {QStringList{QString()}, {QStringLiteral("No text recognized.")}},
        {QStringLiteral("engine broke"),
         {QStringLiteral("Failed to perform text recognition: engine broke"), QStringLiteral("No text recognized.")}},
    };
    for (const auto& c : cases) {
        display->messages.clear();
        takeLog();
        recognizer->script({c.answer});
        controller->captureAndCopyText();
        drain();
        EXPECT_EQ(takeLog(), c.log);
        EXPECT_EQ(messages(), QStringList{QStringLiteral("No text found in the current frame.")});
    }
    EXPECT_EQ(clipboard->writes, 0);
}

TEST_F(TextRecognitionScenario, RequestsRunInOrderAndCancelledOnesAnswerEmptyWithoutALogLine)
{
    makeReady();
    recognizer->script({QStringList{QStringLiteral("text")}});
    QImage image(32, 32, QImage::Format_ARGB32);
    std::vector<std::pair<int, std::size_t>> results; // on the recognition queue
    std::mutex mutex;
    const auto record = [&](int id) {
        return [&, id](std::vector<platform::RecognizedLine> lines) {
            std::lock_guard guard(mutex);
            results.emplace_back(id, lines.size());
        };
    };
    recognizer->holdNext();
    controller->recognizeText(image, record(1));
    recognizer->waitUntilHeld();
    controller->recognizeText(image, record(2));
    controller->recognizeText(image, record(3));
    controller->cancelAllTextRecognition();
    recognizer->release();
    drain();
    // The first was already running when cancelled and still ends with one call, empty.
    const std::vector<std::pair<int, std::size_t>> expected{{1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(results, expected);
    EXPECT_TRUE(takeLog().isEmpty());

    results.clear();
    controller->cancelAllTextRecognition(); // nothing outstanding
    controller->recognizeText(image, record(4));
    controller->recognizeText(image, record(5));
    drain();
    const std::vector<std::pair<int, std::size_t>> uncancelled{{4, 1}, {5, 1}};
    EXPECT_EQ(results, uncancelled);
}

TEST_F(TextRecognitionScenario, CopySelectedTextTrimsAndRefusesBlankSelections)
{
    struct Case {
        std::optional<QString> selection;
        bool copied;
        std::optional<QString> clipboardText;
    };
    const Case cases[] = {
        {std::nullopt, false, std::nullopt},
        {QStringLiteral(" \t\n "), false, std::nullopt},
        {QStringLiteral("  \nword\n "), true, QStringLiteral("word")},
        {QStringLiteral("word1\nword2"), true, QStringLiteral("word1\nword2")},
    };
    for (const auto& c : cases) {
        clipboard->text.reset();
        controller->setSelectedDisplayText(c.selection);
        EXPECT_EQ(controller->copySelectedDisplayText(), c.copied);
        EXPECT_EQ(clipboard->text, c.clipboardText);
    }
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("Extracted text copied to clipboard: 4 characters"),
                                      QStringLiteral("Extracted text copied to clipboard: 11 characters")}));
    EXPECT_TRUE(messages().isEmpty());
}
