#pragma once

#include "dongle/FirmwareFlasher.h"
#include "dongle/MirakeyController.h"
#include "platform/bluetooth/PeripheralIdentity.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/support/CaptureScenario.h"
#include "ui/settings/SettingsContext.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace vidmira::testing {

// The settings panes over a capture controller on simulated devices, a dongle controller
// on simulated dongles and a flasher over a mount table the test sets.
class PaneScenario : public CaptureScenario {
protected:
    std::shared_ptr<platform::simulated::SimulatedBluetoothCentral> central =
        std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
    std::unique_ptr<MirakeyController> mirakey;
    std::shared_ptr<FakeMountTable> mounts = std::make_shared<FakeMountTable>();
    QTemporaryDir drives;
    QTemporaryDir firmwareFolder; // holds no image
    std::unique_ptr<FirmwareFlasher> flasher;
    std::unique_ptr<SettingsContext> context;

    const QUuid dongleA = platform::peripheralIdForAddress(0xA1B2C3D41A2B);
    const QUuid dongleB = platform::peripheralIdForAddress(0xA1B2C3D42C3D);

    void SetUp() override
    {
        CaptureScenario::SetUp();
        system->addDevice(spec("sim-1", "Test Capture", usualFormats()));
    }

    void TearDown() override
    {
        context.reset();
        flasher.reset();
        mirakey.reset();
        CaptureScenario::TearDown();
    }

    void addDongle(const QUuid& id, const QString& name)
    {
        platform::simulated::SimulatedDongleSpec dongle;
        dongle.identifier = id;
        dongle.localName = name;
        dongle.service = MirakeyController::serviceUUID;
        dongle.characteristic = MirakeyController::reportCharacteristicUUID;
        central->addDongle(dongle);
    }

    SettingsContext& startAll()
    {
        start();
        mirakey = std::make_unique<MirakeyController>(central, nullptr, AppPreferences::shared());
        flasher = std::make_unique<FirmwareFlasher>(mounts, firmwareFolder.path());
        context = std::make_unique<SettingsContext>(
            SettingsContext{*controller, *mirakey, AppPreferences::shared(), nullptr, *flasher, std::nullopt});
        settleAll();
        return *context;
    }

    // The capture controller's and the dongle controller's queued work, until both are quiet.
    void settleAll()
    {
        for (int round = 0; round < 12; ++round) {
            settle();
            if (mirakey)
                mirakey->sendQueue().sync([] {});
        }
        settle();
    }

    // The pane's widget of that object name; a failure when there is none.
    template <typename Widget>
    Widget* child(QWidget& pane, const char* name)
    {
        auto* found = pane.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A boot drive named as the board names it, mounted as FAT.
    QString drive(const QString& name)
    {
        QDir(drives.path()).mkpath(name);
        return drives.path() + u'/' + name;
    }

    void mountDrives(const QStringList& paths)
    {
        std::vector<platform::MountEntry> entries;
        for (const QString& path : paths)
            entries.push_back({path, QStringLiteral("vfat")});
        mounts->set(std::move(entries));
        settleAll();
    }
};

} // namespace vidmira::testing
