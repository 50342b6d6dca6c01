#include "DongleScenario.h"

#include <thread>

namespace vidmira::testing {
namespace {

// evdev codes
constexpr std::uint32_t keyA = 30;
constexpr std::uint32_t keyB = 48;
constexpr std::uint32_t leftShift = 42;
constexpr std::uint32_t rightShift = 54;
constexpr std::uint32_t capsLock = 58;
constexpr std::uint32_t f17 = 187;
constexpr std::uint32_t playPause = 164;
constexpr std::uint32_t eject = 161;

class MirakeySendingTest : public DongleScenario {
protected:
    void SetUp() override
    {
        DongleScenario::SetUp();
        addDongles();
        start();
        makeReady(dongleA);
    }
};

TEST_F(MirakeySendingTest, KeysAndModifiersBecomeKeyboardReports)
{
    controller->sendKeyDown(key(leftShift));
    controller->sendKeyDown(key(keyA));
    controller->sendKeyDown(key(keyB));
    controller->sendKeyUp(key(keyA));
    controller->sendKeyUp(key(leftShift)); // Shift is gone with its own release
    controller->sendKeyUp(key(keyB));
    EXPECT_EQ(sent(), (QStringList{
                          "01 02 00 00 00 00 00 00 00 00 00 00 00 00 00",
                          "01 02 00 00 00 00 00 00 00 04 00 00 00 00 00",
                          "01 02 00 00 00 00 00 00 00 04 05 00 00 00 00",
                          "01 02 00 00 00 00 00 00 00 05 00 00 00 00 00",
                          "01 00 00 00 00 00 00 00 00 05 00 00 00 00 00",
                          "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                      }));
}

TEST_F(MirakeySendingTest, BothShiftKeysAreTrackedApart)
{
    controller->sendKeyDown(key(leftShift));
    controller->sendKeyDown(key(rightShift));
    controller->sendKeyUp(key(leftShift));
    controller->sendKeyDown(key(keyA));
    controller->sendKeyUp(key(rightShift));
    const QStringList reports = sent();
    ASSERT_EQ(reports.size(), 5);
    EXPECT_EQ(reports[2].mid(3, 2), QStringLiteral("02")) << "the right Shift still holds";
    EXPECT_EQ(reports[3], QStringLiteral("01 02 00 00 00 00 00 00 00 04 00 00 00 00 00"));
    EXPECT_EQ(reports[4], QStringLiteral("01 00 00 00 00 00 00 00 00 04 00 00 00 00 00"));
}

TEST_F(MirakeySendingTest, KeysWithoutAUsageAndAutoRepeatReleasesSendNothing)
{
    controller->sendKeyDown(key(capsLock));
    controller->sendKeyDown(key(f17));
    controller->sendKeyUp(key(f17));
    controller->sendKeyDown({3}); // below the X key code range
    EXPECT_TRUE(sent().isEmpty());

    controller->sendKeyDown(key(keyA));
    controller->sendKeyUp(key(keyA, true));  // X11's release before a repeated press
    controller->sendKeyDown(key(keyA, true)); // the repeated press: the same report again
    controller->sendKeyUp(key(keyA));
    EXPECT_EQ(sent(), (QStringList{
                          "01 00 00 00 00 00 00 00 00 04 00 00 00 00 00",
                          "01 00 00 00 00 00 00 00 00 04 00 00 00 00 00",
                          "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                      }));
}

TEST_F(MirakeySendingTest, SevenKeysHeldSendSixInFifteenBytes)
{
    const std::uint32_t keys[] = {30, 31, 32, 33, 34, 35, 36};
    for (auto k : keys)
        controller->sendKeyDown(key(k));
    const QStringList reports = sent();
    ASSERT_EQ(reports.size(), 7);
    EXPECT_EQ(reports.last(), QStringLiteral("01 00 00 00 00 00 00 00 00 04 16 07 09 0a 0b"));
}

TEST_F(MirakeySendingTest, MediaKeysSendConsumerUsages)
{
    EXPECT_TRUE(controller->sendMediaKey(key(playPause), true));
    EXPECT_TRUE(controller->sendMediaKey(key(playPause, true), false)); // auto-repeat release: ignored
    EXPECT_TRUE(controller->sendMediaKey(key(playPause), false));
    EXPECT_FALSE(controller->sendMediaKey(key(eject), true));
    EXPECT_FALSE(controller->sendMediaKey(key(capsLock), true));
    EXPECT_FALSE(controller->sendMediaKey(key(keyA), true));
    EXPECT_EQ(sent(), (QStringList{"04 00 00 00 cd 00 00 00 00 00 00 00 00 00 00",
                                   "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));
}

TEST_F(MirakeySendingTest, PointerValuesAreClampedNotWrapped)
{
    controller->sendMouse(0x01, 40000, -1, -40000);
    controller->sendMouseMovement(-70000, 300);
    EXPECT_EQ(sent(), (QStringList{"02 00 01 7f ff ff ff 80 00 00 00 00 00 00 00",
                                   "02 00 01 80 00 01 2c 00 00 00 00 00 00 00 00"}))
        << "motion keeps the buttons held";
}

TEST_F(MirakeySendingTest, ReleaseAllSendsKeyboardMouseConsumerInOrder)
{
    controller->sendKeyDown(key(keyA));
    controller->sendMouse(0x04, 0, 0, 0);
    sent();
    controller->releaseAllInputs();
    EXPECT_EQ(sent(), (QStringList{"01 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                   "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                   "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));
    controller->sendMouseMovement(1, 0);
    EXPECT_EQ(sent(), QStringList{"02 00 00 00 01 00 00 00 00 00 00 00 00 00 00"}) << "no button stays held";
}

TEST_F(MirakeySendingTest, GatesStopEverythingOnceTheDongleIsGone)
{
    controller->disconnect();
    settle();
    sent();
    controller->sendKeyDown(key(keyA));
    controller->releaseAllInputs();
    controller->sendMouse(1, 1, 1, 1);
    controller->sendMouseMovement(1, 1);
    EXPECT_FALSE(controller->sendMediaKey(key(playPause), true));
    EXPECT_FALSE(controller->sendUSBKeyPress(0x04, 0));
    EXPECT_FALSE(controller->sendAutomationMouse(1, 1, 0));
    EXPECT_FALSE(controller->clickAutomationMouse(1));
    run(0.1);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(MirakeySendingTest, AutomationPressesAndClicks)
{
    EXPECT_TRUE(controller->sendUSBKeyPress(0x28, 0x08));
    EXPECT_TRUE(controller->sendAutomationMouse(-5, 7, 2));
    EXPECT_EQ(sent(), (QStringList{"01 08 00 00 00 00 00 00 00 28 00 00 00 00 00",
                                   "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                   "02 00 00 ff fb 00 07 00 02 00 00 00 00 00 00"}));

    constexpr double tick = 1.0 / 256;
    EXPECT_TRUE(controller->clickAutomationMouse(0x02));
    EXPECT_EQ(sent(), QStringList{"02 00 02 00 00 00 00 00 00 00 00 00 00 00 00"});
    run(0.04 - tick, tick);
    EXPECT_TRUE(sent().isEmpty());
    run(2 * tick, tick);
    EXPECT_EQ(sent(), QStringList{"02 00 00 00 00 00 00 00 00 00 00 00 00 00 00"});
}

TEST_F(MirakeySendingTest, ABatchIsNeverSplitByMotionFromAnotherThread)
{
    std::thread pointer([&] {
        for (int i = 0; i < 5000; ++i)
            controller->sendMouseMovement(1, 0);
    });
    for (int i = 0; i < 200; ++i)
        controller->sendUSBKeyPress(0x04, 0);
    pointer.join();
    const QStringList reports = sent();
    int presses = 0;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        if (reports[i].startsWith(QStringLiteral("01 00 00 00 00 00 00 00 00 04"))) {
            ++presses;
            ASSERT_LT(i + 1, reports.size());
            EXPECT_EQ(reports[i + 1], QStringLiteral("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00")) << i;
        }
    }
    EXPECT_EQ(presses, 200);
}

TEST_F(MirakeySendingTest, AFastMouseOnASlowLinkBuildsNoBacklogAndLosesNoMotion)
{
    central->setLinkPace(125.0, 4);
    constexpr double tick = 1.0 / 1024; // about 1000 Hz
    std::size_t largestPending = 0;
    for (int i = 0; i < 2048; ++i) {
        controller->sendMouseMovement(3, -1);
        if (i == 1000) {
            controller->sendUSBKeyPress(0x04, 0);
            controller->sendMouse(0x01, 0, 0, 0);
        }
        clock.advance(tick);
        controller->sendQueue().sync([&] { largestPending = std::max(largestPending, controller->pendingReportCount()); });
    }
    run(1.0, 1.0 / 64);

    EXPECT_LE(central->largestLinkBacklog(dongleA), 4u);
    EXPECT_LE(largestPending, 5u) << "motion is merged, not queued up";
    int totalX = 0;
    int totalY = 0;
    QStringList order;
    for (const auto& report : central->receivedReports(dongleA)) {
        const auto type = static_cast<std::uint8_t>(report[0]);
        if (type == 2 && static_cast<std::uint8_t>(report[2]) == 0x01 && (order.isEmpty() || order.last() != QStringLiteral("button")))
            order.append(QStringLiteral("button"));
        else if (type == 1)
            order.append(report[9] ? QStringLiteral("press") : QStringLiteral("release"));
        if (type == 2) {
            totalX += static_cast<std::int16_t>((static_cast<std::uint8_t>(report[3]) << 8) | static_cast<std::uint8_t>(report[4]));
            totalY += static_cast<std::int16_t>((static_cast<std::uint8_t>(report[5]) << 8) | static_cast<std::uint8_t>(report[6]));
        }
    }
    EXPECT_EQ(totalX, 3 * 2048);
    EXPECT_EQ(totalY, -2048);
    EXPECT_EQ(order, (QStringList{"press", "release", "button"}));
    EXPECT_LT(central->receivedReports(dongleA).size(), 400u);
}

// The same fast mouse on a stack that, like the system's, takes every write into a buffer of
// its own and never tells when one has gone: the central's own pacing must hold the
// backlog back, so that motion is merged here and not queued up in the stack.
TEST_F(MirakeySendingTest, OnTheSystemStacksPaceAFastMouseIsMergedBeforeTheStack)
{
    central->setStackPace(125.0);
    constexpr double tick = 1.0 / 1024; // about 1000 Hz
    int lastReceived = 0;
    for (int i = 0; i < 2048; ++i) {
        controller->sendMouseMovement(3, -1);
        if (i == 1000) {
            controller->sendUSBKeyPress(0x04, 0);
            controller->sendMouse(0x01, 0, 0, 0);
        }
        clock.advance(tick);
        settle();
        lastReceived = static_cast<int>(central->receivedReports(dongleA).size());
    }
    // What the link still owes once the mouse stops: a few reports, not seconds of motion.
    const std::size_t owed = central->linkBacklog(dongleA) + controller->pendingReportCount();
    run(1.0, 1.0 / 64);

    EXPECT_LE(central->largestLinkBacklog(dongleA), platform::WritePacer::capacity);
    EXPECT_LE(owed, platform::WritePacer::capacity + 2);
    int totalX = 0;
    int totalY = 0;
    QStringList order;
    const auto reports = central->receivedReports(dongleA);
    for (const auto& report : reports) {
        const auto type = static_cast<std::uint8_t>(report[0]);
        if (type == 2 && static_cast<std::uint8_t>(report[2]) == 0x01
            && (order.isEmpty() || order.last() != QStringLiteral("button")))
            order.append(QStringLiteral("button"));
        else if (type == 1)
            order.append(report[9] ? QStringLiteral("press") : QStringLiteral("release"));
        if (type == 2) {
            totalX += static_cast<std::int16_t>((static_cast<std::uint8_t>(report[3]) << 8)
                                                | static_cast<std::uint8_t>(report[4]));
            totalY += static_cast<std::int16_t>((static_cast<std::uint8_t>(report[5]) << 8)
                                                | static_cast<std::uint8_t>(report[6]));
        }
    }
    EXPECT_EQ(totalX, 3 * 2048);
    EXPECT_EQ(totalY, -2048);
    EXPECT_EQ(order, (QStringList{"press", "release", "button"}));
    EXPECT_LT(reports.size(), 400u);
    EXPECT_GT(lastReceived, 200) << "the link was kept busy all along";

    // The owner's own write with response still gets its answer through the pacing: the
    // disconnection's last release is answered, and the cancel follows it at once.
    central->clearJournal();
    controller->disconnect();
    settle();
    run(0.1, 1.0 / 256);
    const QStringList journal = central->journal();
    EXPECT_TRUE(journal.contains(line("cancel", dongleA))) << journal.join(u'\n').toStdString();
}

} // namespace
} // namespace vidmira::testing
