#pragma once

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "automation/VidmiraAutomationService.h"
#include "platform/time/VirtualClock.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/FakeAutomationDongleControl.h"

#include <gtest/gtest.h>

#include <memory>

namespace vidmira::tests {

// The automation service in virtual time over a capture device in use that shows a small
// still, whose recognised text is screenText: the fixture of the operations that read the
// screen's text.
class TextScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        Console::resetForTesting();
        Metrics::resetForTesting();
        service = std::make_unique<VidmiraAutomationService>(capture, dongles, AppPreferences::shared());
        using F = FakeAutomationCaptureEngine;
        capture->initialized = true;
        capture->deviceList = {F::makeDevice("sim-1", "Test Capture",
                                             std::vector<F::Mode>{F::makeMode(1920, 1080, 60, "m1")})};
        capture->active = capture->deviceList[0];
        FrameSnapshot still;
        still.image = QImage(64, 36, QImage::Format_RGB32);
        still.fingerprint.assign(64 * 36, 70);
        still.sourceSize = {64, 36};
        capture->snapshot = still;
        capture->reader = [this](const QImage&) { return screenText; };
    }
    void TearDown() override
    {
        service.reset();
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
    }

    AppPreferences& preferences() { return AppPreferences::shared(); }

    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    std::shared_ptr<FakeAutomationCaptureEngine> capture = std::make_shared<FakeAutomationCaptureEngine>();
    std::shared_ptr<FakeAutomationDongleControl> dongles = std::make_shared<FakeAutomationDongleControl>();
    std::unique_ptr<VidmiraAutomationService> service;
    QString screenText;
};

} // namespace vidmira::tests
