#include "dongle/MirakeyInputReport.h"
#include "dongle/MirakeyLinkRules.h"
#include "dongle/ReportOutbox.h"

#include <gtest/gtest.h>

namespace vidmira::mirakey {
namespace {

OutgoingReport motion(int dx, int dy, std::uint8_t buttons = 0)
{
    return {inputReport(mouseReport, 0, buttons, clampToInt16(dx), clampToInt16(dy), 0, {}), true, true};
}

OutgoingReport key(std::uint8_t usage)
{
    return {inputReport(keyboardReport, 0, 0, 0, 0, 0, {usage}), true, false};
}

OutgoingReport button(std::uint8_t buttons)
{
    return {inputReport(mouseReport, 0, buttons, 0, 0, 0, {}), true, false};
}

std::pair<int, int> motionOf(const OutgoingReport& outgoing)
{
    const auto& r = outgoing.report;
    auto read = [&](int at) {
        return static_cast<int>(static_cast<std::int16_t>((static_cast<std::uint8_t>(r[at]) << 8)
                                                          | static_cast<std::uint8_t>(r[at + 1])));
    };
    return {read(3), read(5)};
}

TEST(ReportOutboxTest, MotionPilingUpIsAddedTogether)
{
    ReportOutbox outbox;
    outbox.push(motion(3, -1));
    outbox.push(motion(4, -2));
    outbox.push(motion(-10, 5));
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(motionOf(outbox.front()), (std::pair{-3, 2}));
}

TEST(ReportOutboxTest, MotionBeyondSixteenBitsGoesOnInAFurtherReport)
{
    ReportOutbox outbox;
    outbox.push(motion(30000, -30000));
    outbox.push(motion(30000, -30000));
    outbox.push(motion(30000, 10));
    ASSERT_EQ(outbox.size(), 3u);
    int totalX = 0;
    int totalY = 0;
    while (!outbox.empty()) {
        const auto [x, y] = motionOf(outbox.pop());
        EXPECT_LE(std::abs(x), 32767);
        EXPECT_LE(std::abs(y), 32767);
        totalX += x;
        totalY += y;
    }
    EXPECT_EQ(totalX, 90000);
    EXPECT_EQ(totalY, -59990);
}

TEST(ReportOutboxTest, KeysButtonsAndOtherButtonStatesAreNeverMerged)
{
    ReportOutbox outbox;
    outbox.push(motion(1, 0));
    outbox.push(key(0x04));
    outbox.push(motion(1, 0));
    outbox.push(button(0x01));
    outbox.push(motion(2, 0, 0x01));
    outbox.push(motion(3, 0, 0x01));
    outbox.push(motion(5, 0)); // buttons differ from the motion before it
    outbox.push(key(0x04));
    outbox.push(key(0x04)); // a repeated key report is its own report
    const std::vector<std::pair<std::uint8_t, int>> expected = {{2, 1}, {1, 0}, {2, 1}, {2, 0}, {2, 5},
                                                                {2, 5}, {1, 0}, {1, 0}};
    ASSERT_EQ(outbox.size(), expected.size());
    for (const auto& [type, x] : expected) {
        const auto outgoing = outbox.pop();
        EXPECT_EQ(static_cast<std::uint8_t>(outgoing.report[0]), type);
        if (type == mouseReport) {
            EXPECT_EQ(motionOf(outgoing).first, x);
        }
    }
}

TEST(ReportOutboxTest, ReleaseReportsAreNotMergedIntoGatedMotion)
{
    ReportOutbox outbox;
    outbox.push(motion(1, 1));
    auto ungated = motion(2, 2);
    ungated.requireActive = false;
    outbox.push(ungated);
    EXPECT_EQ(outbox.size(), 2u);
}

TEST(MirakeyLinkRulesTest, AdapterStatesAndPairingOutcomes)
{
    using platform::BluetoothState;
    const std::pair<BluetoothState, Availability> states[] = {
        {BluetoothState::poweredOn, {AvailabilityAction::startScanning, {}}},
        {BluetoothState::poweredOff,
         {AvailabilityAction::clearConnection, "Mirakey BLE unavailable: Bluetooth is powered off."}},
        {BluetoothState::unauthorized,
         {AvailabilityAction::clearConnection, "Mirakey BLE unavailable: Bluetooth permission denied."}},
        {BluetoothState::unsupported,
         {AvailabilityAction::clearConnection, "Mirakey BLE unavailable: this computer does not support Bluetooth LE."}},
        {BluetoothState::resetting, {AvailabilityAction::notReady, {}}},
        {BluetoothState::unknown, {AvailabilityAction::notReady, {}}},
    };
    for (const auto& [state, expected] : states) {
        const auto got = availabilityFor(state);
        EXPECT_EQ(got.action, expected.action) << static_cast<int>(state);
        EXPECT_EQ(got.message, expected.message) << static_cast<int>(state);
    }

    const QString notEncrypted = QStringLiteral("Mirakey BLE secure pairing failed: link is not encrypted.");
    EXPECT_EQ(pairingOutcome(std::nullopt, {true, true}), (PairingOutcome{true, {}}));
    EXPECT_EQ(pairingOutcome(QStringLiteral("Authentication failed."), {true, true}),
              (PairingOutcome{false, "Mirakey BLE secure pairing failed: Authentication failed."}));
    EXPECT_EQ(pairingOutcome(std::nullopt, {true, false}), (PairingOutcome{false, notEncrypted}));
    EXPECT_EQ(pairingOutcome(std::nullopt, {false, true}), (PairingOutcome{false, notEncrypted}));
    EXPECT_EQ(pairingOutcome(std::nullopt, {false, false}), (PairingOutcome{false, notEncrypted}));
}

} // namespace
} // namespace vidmira::mirakey
