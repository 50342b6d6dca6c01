// The application's own controller on this machine's Bluetooth: it starts, says what the
// adapter is doing, and keeps running.
#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "dongle/MirakeyController.h"

#include "tests/support/QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace vidmira {
namespace {

TEST(SystemDongleTest, TheRealLayerStartsAndReportsTheAdapter)
{
    AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
    Console::resetForTesting();
    MirakeyController::installApplicationShared(AppPreferences::shared());
    auto& controller = MirakeyController::shared();
    const QStringList expected = {
        "Mirakey BLE unavailable: this computer does not support Bluetooth LE.",
        "Mirakey BLE unavailable: Bluetooth is powered off.",
        "Mirakey BLE unavailable: Bluetooth permission denied.",
        "Mirakey BLE scanning for available dongles.",
    };
    std::optional<QString> seen;
    // The answer comes from the Bluetooth thread; this waits for it, it does not pace anything.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::sendPostedEvents();
        controller.sendQueue().sync([] {});
        for (const auto& line : Console::recentLogLines(15)) {
            for (const auto& message : expected) {
                if (line.endsWith(message))
                    seen = message;
            }
        }
        std::this_thread::yield();
    }
    ASSERT_TRUE(seen) << Console::recentLogLines(15).join(u'\n').toStdString();
    std::printf("The system layer said: %s\n", seen->toUtf8().constData());
    EXPECT_FALSE(controller.isActive());
    EXPECT_FALSE(controller.isReady());

    // Choosing a dongle that was never found ends at once and leaves nothing chosen.
    controller.connectTo(QUuid(QStringLiteral("00000000-0000-0000-0000-A1B2C3D41A2B")));
    controller.sendQueue().sync([] {});
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(controller.selectedDongleID());
    EXPECT_TRUE(Console::recentLogLines(15).last().endsWith(QStringLiteral("Mirakey BLE device is no longer available.")));
}

} // namespace
} // namespace vidmira
