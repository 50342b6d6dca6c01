#include "DongleScenario.h"

#include <future>
#include <mutex>
#include <vector>

namespace vidmira::testing {
namespace {

class MirakeyTypingTest : public DongleScenario {
protected:
    std::mutex sleepsLock;
    std::vector<double> sleeps;
    std::vector<MirakeyTypingResult> results;
    // When set, the typing thread stops in this pause (counted from 1) until resume is set.
    int holdAtSleep = 0;
    std::promise<void> reachedHold;
    std::promise<void> resume;

    void SetUp() override
    {
        DongleScenario::SetUp();
        addDongles();
        start();
        (void)takeLog();
        controller->setTypingSleeper([this](double seconds) {
            std::size_t count = 0;
            {
                std::lock_guard lock(sleepsLock);
                sleeps.push_back(seconds);
                count = sleeps.size();
            }
            if (holdAtSleep != 0 && static_cast<int>(count) == holdAtSleep) {
                reachedHold.set_value();
                resume.get_future().wait();
            }
        });
    }

    MirakeyController::TypingCompletion record()
    {
        return [this](const MirakeyTypingResult& result) { results.push_back(result); };
    }

    // Waits for the typing queue and the main thread until the run has ended.
    void finishRun()
    {
        for (int round = 0; round < 4; ++round) {
            controller->typingQueue().sync([] {});
            settle();
        }
    }
};

TEST_F(MirakeyTypingTest, TypesEachCharacterAsAPressAndReleaseWithItsPauses)
{
    makeReady(dongleA);
    ASSERT_TRUE(controller->typePlainText(QStringLiteral("Hi!\n"), record()));
    EXPECT_TRUE(controller->isTypingClipboard());
    finishRun();

    const QString release = QStringLiteral("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(received(dongleA), (QStringList{
                                     // what the window held is released first
                                     release,
                                     "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                     "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                     "01 02 00 00 00 00 00 00 00 0b 00 00 00 00 00",
                                     release,
                                     "01 00 00 00 00 00 00 00 00 0c 00 00 00 00 00",
                                     release,
                                     "01 02 00 00 00 00 00 00 00 1e 00 00 00 00 00",
                                     release,
                                     "01 00 00 00 00 00 00 00 00 28 00 00 00 00 00",
                                     release,
                                 }));
    EXPECT_EQ(sleeps, (std::vector<double>{0.014, 0.06, 0.014, 0.06, 0.014, 0.06, 0.014, 0.06}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].typed, 4);
    EXPECT_FALSE(results[0].truncated);
    EXPECT_FALSE(results[0].interrupted);
    EXPECT_FALSE(controller->isTypingClipboard());
    EXPECT_EQ(takeLog(), QStringList{"Mirakey typing finished: typed 4 ASCII characters."});
}

TEST_F(MirakeyTypingTest, RefusalsLogAndNeverComplete)
{
    EXPECT_FALSE(controller->typePlainText(QStringLiteral("x"), record()));
    EXPECT_EQ(takeLog(), QStringList{"Mirakey typing skipped: not connected."});

    const QUuid waiting = platform::peripheralIdForAddress(0xA1B2C3D43E4F);
    auto held = spec(waiting, QStringLiteral("Mirakey 3E4F"));
    held.holdPairingResponse = true;
    central->addDongle(held);
    controller->connectTo(waiting);
    settle();
    ASSERT_TRUE(controller->isActive());
    (void)takeLog();
    EXPECT_FALSE(controller->typePlainText(QStringLiteral("x"), record()));
    EXPECT_EQ(takeLog(), QStringList{"Mirakey typing skipped: BLE input is not ready."});
    controller->disconnect();
    settle();

    makeReady(dongleA);
    EXPECT_FALSE(controller->typePlainText(QString::fromUtf16(u"\U0001F600\u4E2D"), record()));
    finishRun();
    EXPECT_EQ(takeLog(), QStringList{"Mirakey typing skipped: text had no typeable ASCII after cleanup."});
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(central->receivedReports(dongleA).empty());
    EXPECT_FALSE(controller->isTypingClipboard());
}

TEST_F(MirakeyTypingTest, ASecondRequestDuringARunIsRefusedAndTheFirstGoesOn)
{
    makeReady(dongleA);
    holdAtSleep = 1;
    auto reached = reachedHold.get_future();
    ASSERT_TRUE(controller->typePlainText(QStringLiteral("ab"), record()));
    reached.wait();
    EXPECT_FALSE(controller->typePlainText(QStringLiteral("cd"), record()));
    resume.set_value();
    finishRun();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].typed, 2);
    EXPECT_EQ(takeLog(), (QStringList{"Mirakey typing skipped: another typing request is in progress.",
                                      "Mirakey typing finished: typed 2 ASCII characters."}));
}

TEST_F(MirakeyTypingTest, ADisconnectStopsTheRunAndItsCompletionSaysInterrupted)
{
    makeReady(dongleA);
    holdAtSleep = 3; // in the second character's pauses
    auto reached = reachedHold.get_future();
    ASSERT_TRUE(controller->typePlainText(QStringLiteral("abcdef"), record()));
    reached.wait();
    controller->disconnect();
    resume.set_value();
    finishRun();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].typed, 2);
    EXPECT_FALSE(results[0].truncated);
    EXPECT_TRUE(results[0].interrupted);
    EXPECT_FALSE(controller->isTypingClipboard());
    EXPECT_TRUE(takeLog().contains("Mirakey typing finished: typed 2 ASCII characters."));
}

TEST_F(MirakeyTypingTest, ATruncatedRunSaysSoInItsLine)
{
    makeReady(dongleA);
    ASSERT_TRUE(controller->typePlainText(QString(1048577, u'a'), record()));
    // Closing the gate at once keeps the run short.
    controller->disconnect();
    finishRun();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].truncated);
    EXPECT_TRUE(results[0].interrupted);
    const QStringList log = takeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Mirakey typing finished: truncated to 1048576 bytes, typed %1 ASCII characters.")
                                 .arg(results[0].typed)))
        << log.join(u'\n').toStdString();
}

} // namespace
} // namespace vidmira::testing
