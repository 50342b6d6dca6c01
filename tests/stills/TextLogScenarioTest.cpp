#include "tests/stills/StillsScenario.h"
#include "tests/support/QtPrinters.h"

#include <QRegularExpression>

#include <cerrno>

using namespace vidmira;
using namespace vidmira::testing;

class TextLogScenario : public StillsScenario {
protected:
    // Moves virtual time in steps, letting each pass's recognition come back.
    void advance(double seconds)
    {
        for (int step = 0; step < int(seconds * 10 + 0.5); ++step) {
            clock.advance(0.1);
            drain();
        }
    }
    int recognitions() const { return recognizer->calls() - 1; } // less the warm-up
};

TEST_F(TextLogScenario, ARunWritesItsMarkersAndOnlyNewLines)
{
    makeReady();
    deliverFrame(100);
    recognizer->script({QStringList{QStringLiteral("alpha beta gamma"), QStringLiteral("delta")}});
    controller->toggleTextLogging();
    EXPECT_TRUE(controller->isTextLogging());
    EXPECT_EQ(metric(QStringLiteral("📝"), QStringLiteral("Text Logging")), "Yes");
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[Logging Started: [^\]\n]+\]\n\n\n\n$)"))
                    .match(logFileText())
                    .hasMatch())
        << qPrintable(logFileText());
    advance(1.9);
    EXPECT_EQ(recognitions(), 0);
    advance(0.1);
    EXPECT_EQ(recognitions(), 1);
    EXPECT_TRUE(logFileText().endsWith(QStringLiteral("]\n\n\n\nalpha beta gamma\ndelta\n\n"))) << qPrintable(logFileText());
    // An unchanged picture is looked at again only after 10 s; its lines are repeats.
    advance(9.9);
    EXPECT_EQ(recognitions(), 1);
    takeLog();
    advance(0.2);
    EXPECT_EQ(recognitions(), 2);
    const auto log = takeLog();
    EXPECT_TRUE(containsInOrder(log, {QStringLiteral("📝 Extracted lines (2):"), QStringLiteral("- alpha beta gamma"),
                                      QStringLiteral("- delta"),
                                      QStringLiteral("🔄 Skipping duplicate line: \"alpha beta gamma\" (similar to "
                                                     "\"alpha beta gamma\")"),
                                      QStringLiteral("✅ Unique new lines (0):"),
                                      QStringLiteral("No new unique lines detected.")}))
        << qPrintable(log.join('\n'));
    // A changed picture is looked at on the next pass; one new line among repeats.
    recognizer->script({QStringList{QStringLiteral("alpha beta gamma"), QStringLiteral("epsilon")}});
    deliverFrame(230);
    advance(2.0);
    EXPECT_EQ(recognitions(), 3);
    EXPECT_EQ(controller->lastExtractedTexts(), (QStringList{"alpha beta gamma", "epsilon"}));
    controller->toggleTextLogging();
    EXPECT_FALSE(metric(QStringLiteral("📝"), QStringLiteral("Text Logging")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       R"(^\[Logging Started: [^\]]+\]\n\n\n\nalpha beta gamma\ndelta\n\nepsilon\n\n)"
                                       R"(\n\[Logging Stopped: [^\]]+\]\n\n\n$)"))
                    .match(logFileText())
                    .hasMatch())
        << qPrintable(logFileText());
    advance(4.0);
    EXPECT_EQ(recognitions(), 3);
    controller->stopTextLogging();
    EXPECT_EQ(takeLog().back(), QStringLiteral("Text logging is not active."));
}

TEST_F(TextLogScenario, AResultOfAnEarlierRunNeverLandsInALaterOne)
{
    makeReady();
    deliverFrame();
    recognizer->script({QStringList{QStringLiteral("from the first run")}});
    controller->startTextLogging();
    recognizer->holdNext();
    for (int step = 0; step < 20; ++step) {
        clock.advance(0.1);
        settle();
    }
    recognizer->waitUntilHeld();
    controller->stopTextLogging();
    controller->startTextLogging();
    takeLog();
    recognizer->release();
    drain();
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("No text recognized.")});
    EXPECT_FALSE(logFileText().contains(QStringLiteral("from the first run")));
    EXPECT_TRUE(controller->lastExtractedTexts().isEmpty());
    // The new run goes on with passes of its own.
    recognizer->script({QStringList{QStringLiteral("from the second run")}});
    advance(2.0);
    EXPECT_TRUE(logFileText().endsWith(QStringLiteral("from the second run\n\n")));
}

TEST_F(TextLogScenario, AWriteErrorIsLoggedAndAlertedOneAlertAtATimeAndLoggingGoesOn)
{
    makeReady();
    deliverFrame();
    int failing = 0;
    controller->setTextLogWriteCallForTesting([&](int, const char*, unsigned long size) -> long {
        ++failing;
        if (failing % 2 == 1)
            return long(size / 2); // a short write, then the disk is full
        errno = ENOSPC;
        return -1;
    });
    recognizer->script({QStringList{QStringLiteral("some text")}});
    controller->startTextLogging();
    settle();
    EXPECT_TRUE(controller->isTextLogging());
    EXPECT_TRUE(containsInOrder(takeLog(), {QStringLiteral("ViewController: Starting text logging."),
                                            QStringLiteral("Failed to write text to log file: No space left on device")}));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Failed to save file to Downloads");
    EXPECT_TRUE(alerts[0].informativeText.contains(QStringLiteral("\nNo space left on device\n")));
    EXPECT_TRUE(logFileText().isEmpty()); // the first write made no torn file
    EXPECT_TRUE(downloadFiles().filter(QStringLiteral(".vidmira-")).isEmpty());

    // While the alert is open the passes wait, and further alerts queue behind it.
    advance(6.0);
    EXPECT_EQ(recognitions(), 0);
    controller->showFileSaveErrorAlert(QStringLiteral("another"));
    settle();
    EXPECT_EQ(alerts.size(), 1u);
    dismissals[0]();
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_TRUE(alerts[1].informativeText.contains(QStringLiteral("\nanother\n")));
    dismissals[1]();
    dismissals[0](); // dismissing twice changes nothing
    EXPECT_EQ(alerts.size(), 2u);
    advance(2.0);
    EXPECT_EQ(recognitions(), 1);
    EXPECT_EQ(alerts.size(), 3u); // the pass's append failed too
    EXPECT_EQ(controller->lastExtractedTexts(), QStringList{QStringLiteral("some text")});
    EXPECT_TRUE(controller->isTextLogging());
}

TEST_F(TextLogScenario, NoFrameAndNoTextPaths)
{
    makeReady();
    controller->startTextLogging();
    takeLog();
    advance(2.0);
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("No frame available for text logging.")});
    deliverFrame();
    recognizer->script({QStringList{}});
    advance(2.0);
    EXPECT_TRUE(takeLog().contains(QStringLiteral("No text recognized.")));
    controller->startTextLogging();
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("Text logging is already active.")});
}

TEST_F(TextLogScenario, StoppingCancelsTheRecognitionItNoLongerWaitsFor)
{
    makeReady();
    deliverFrame();
    recognizer->script({QStringList{QStringLiteral("never read")}});
    controller->startTextLogging();
    recognizer->holdNext();
    for (int step = 0; step < 20; ++step) {
        clock.advance(0.1);
        settle();
    }
    recognizer->waitUntilHeld();
    const int finished = recognizer->calls();
    controller->stopTextLogging();
    takeLog();
    recognizer->release();
    drain();
    EXPECT_EQ(recognizer->calls(), finished) << "the recogniser finished work nobody waited for";
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("No text recognized.")});
}
