#pragma once

#include "shell/AlwaysKeyWindow.h"
#include "shell/AppDelegate.h"
#include "shell/QtDisplayWindows.h"
#include "automation/VidmiraAutomationService.h"
#include "dongle/MirakeyController.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/FakeAutomationDongleControl.h"
#include "tests/support/CaptureScenario.h"
#include "tests/fakes/RecordingAutomationServer.h"

#include <QApplication>

#include <functional>
#include <memory>

namespace vidmira::testing {

// The application shell on simulated capture devices in virtual time, under the suite's
// X server. The automation server, the capture drain and the termination confirmation
// write into one list of events; the drain completes when the test says so.
class ShellScenario : public CaptureScenario {
protected:
    void SetUp() override
    {
        CaptureScenario::SetUp();
        events->clear();
        pendingDrain = nullptr;
        logLines.clear();
        // The main window forwards input to the application's dongle controller and shows
        // the application's automation service's activity.
        MirakeyController::installSharedForTesting(std::make_shared<platform::simulated::SimulatedBluetoothCentral>(),
                                                   nullptr, AppPreferences::shared());
        VidmiraAutomationService::installShared(std::make_unique<VidmiraAutomationService>(
            std::make_shared<tests::FakeAutomationCaptureEngine>(), std::make_shared<tests::FakeAutomationDongleControl>(),
            AppPreferences::shared()));
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setDisplayWindowSystem(std::make_shared<QtDisplayWindows>());
        delegate = std::make_unique<AppDelegate>(*controller, std::make_unique<RecordingAutomationServer>(events));
        delegate->setCaptureDrain([this](std::function<void()> completion) {
            events->append(QStringLiteral("capture drain"));
            pendingDrain = std::move(completion);
        });
        delegate->setTerminationConfirmation([this] { events->append(QStringLiteral("confirm")); });
    }

    void TearDown() override
    {
        delegate.reset();
        for (QWidget* widget : QApplication::topLevelWidgets())
            delete widget;
        VidmiraAutomationService::installShared(nullptr);
        CaptureScenario::TearDown();
    }

    // Runs the event loop's pending work, socket notifiers included, until it is quiet.
    void pump()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            settle();
        }
    }

    void finishDrain()
    {
        if (auto completion = std::exchange(pendingDrain, nullptr))
            completion();
        pump();
    }

    static int mainWindowCount()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<AlwaysKeyWindow*>(widget) ? 1 : 0;
        return count;
    }

    std::shared_ptr<QStringList> events = std::make_shared<QStringList>();
    std::function<void()> pendingDrain;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace vidmira::testing
