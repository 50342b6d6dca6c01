#pragma once

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "dongle/MirakeyController.h"
#include "platform/bluetooth/PeripheralIdentity.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "platform/time/VirtualClock.h"

#include <QCoreApplication>
#include <QStringList>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace vidmira::testing {

// The dongle controller on simulated dongles, in virtual time, with fresh settings. It
// gathers every console line (the console keeps only fifteen) and counts deactivations.
class DongleScenario : public ::testing::Test {
protected:
    using State = MirakeyConnectionState;

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<platform::simulated::SimulatedBluetoothCentral> central =
        std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
    platform::ManualWakeSource* wake = nullptr;
    std::unique_ptr<MirakeyController> controller;
    QStringList logLines;
    int deactivations = 0;
    int readyTurnedOn = 0;

    const QUuid dongleA = platform::peripheralIdForAddress(0xA1B2C3D41A2B);
    const QUuid dongleB = platform::peripheralIdForAddress(0xA1B2C3D42C3D);

    void SetUp() override
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        Console::resetForTesting();
    }

    void TearDown() override { controller.reset(); }

    platform::simulated::SimulatedDongleSpec spec(const QUuid& id, const QString& name) const
    {
        platform::simulated::SimulatedDongleSpec result;
        result.identifier = id;
        result.localName = name;
        result.service = MirakeyController::serviceUUID;
        result.characteristic = MirakeyController::reportCharacteristicUUID;
        return result;
    }

    void addDongles()
    {
        central->addDongle(spec(dongleA, QStringLiteral("Mirakey 1A2B")));
        central->addDongle(spec(dongleB, QStringLiteral("Mirakey 2C3D")));
    }

    MirakeyController& start()
    {
        auto wakeSource = std::make_unique<platform::ManualWakeSource>();
        wake = wakeSource.get();
        controller = std::make_unique<MirakeyController>(central, std::move(wakeSource), AppPreferences::shared());
        QObject::connect(controller.get(), &MirakeyController::inputDidDeactivate, [this] { ++deactivations; });
        QObject::connect(controller.get(), &MirakeyController::isReadyChanged, [this] {
            if (controller->isReady())
                ++readyTurnedOn;
        });
        settle();
        return *controller;
    }

    // Connects to the dongle and waits until it is ready; forgets the log and the journal.
    void makeReady(const QUuid& id)
    {
        controller->connectTo(id);
        settle();
        ASSERT_TRUE(controller->isReady());
        takeLog();
        central->clearJournal();
    }

    // Runs the main thread's posted work and waits for the send queue, until both are quiet.
    void settle()
    {
        for (int round = 0; round < 12; ++round) {
            QCoreApplication::sendPostedEvents();
            if (controller)
                controller->sendQueue().sync([] {});
        }
        collectLog();
    }

    void run(double seconds, double step = 0.01)
    {
        const double target = clock.uptime() + seconds;
        while (clock.uptime() < target - 1e-9) {
            clock.advance(std::min(step, target - clock.uptime()));
            settle();
        }
    }

    QStringList takeLog()
    {
        collectLog();
        return std::exchange(logLines, {});
    }

    std::optional<State> rowState(const QUuid& id) const
    {
        if (const auto* row = catalogue::find(controller->dongles(), id))
            return row->state;
        return std::nullopt;
    }

    QStringList received(const QUuid& id) const
    {
        QStringList result;
        for (const auto& report : central->receivedReports(id))
            result.append(QString::fromLatin1(report.toHex(' ')));
        return result;
    }

    // The reports dongle A received since the last call, after the queues went quiet.
    QStringList sent()
    {
        settle();
        QStringList all = received(dongleA);
        QStringList fresh = all.mid(seenReports_);
        seenReports_ = all.size();
        return fresh;
    }

    QString line(const char* what, const QUuid& id) const
    {
        return QString::fromLatin1(what) + u' ' + platform::peripheralIdText(id);
    }

    QString write(const QUuid& id, const char* hex, const char* type) const
    {
        return line("write", id) + u' ' + QString::fromLatin1(hex).remove(u' ') + u' ' + QString::fromLatin1(type);
    }

    static MirakeyKeyEvent key(std::uint32_t evdev, bool autoRepeat = false) { return {evdev + 8, autoRepeat}; }

private:
    qsizetype seenReports_ = 0;

    void collectLog()
    {
        // "[HH:mm:ss.SSS] [File.cpp:12] message": keep the message.
        for (const auto& entry : Console::recentLogLines(1000)) {
            const qsizetype source = entry.indexOf(QStringLiteral("] ["));
            const qsizetype message = source < 0 ? -1 : entry.indexOf(QStringLiteral("] "), source + 3);
            logLines.append(message < 0 ? entry : entry.mid(message + 2));
        }
        Console::resetForTesting();
    }
};

} // namespace vidmira::testing
