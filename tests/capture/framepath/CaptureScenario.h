#pragma once

#include "app/AppPreferences.h"
#include "app/Console.h"
#include "app/Metrics.h"
#include "app/PreferencesStore.h"
#include "capture/DeviceObj.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <vector>

// Readable failure messages for Qt text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << "\n  " << lines.join(QStringLiteral("\n  ")).toStdString();
}

namespace vidmira::testing {

// The capture controller on a simulated device, in virtual time. Every step moves the
// clock, lets the device's frames reach the controller and runs the main thread's work;
// the console's lines are gathered with the time they were seen.
class CaptureScenario : public ::testing::Test {
protected:
    struct LogLine {
        double time;
        QString message;
    };

    static constexpr double start = 1000.0;

    void SetUp() override
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        Console::resetForTesting();
        Metrics::resetForTesting();
    }

    void TearDown() override
    {
        controller.reset();
        Console::resetForTesting();
        Metrics::resetForTesting();
    }

    // One device with a 320 x 180 BGRA mode at 60 frames per second, which the controller
    // chooses, and a 160 x 120 one at 30. Small frames keep long timelines quick.
    void startWithDevice()
    {
        device = system->addDevice({"sim-1", "Sim One", "Maker", "SIM:0001", platform::transport::usb,
                                    {platform::simulated::format(320, 180, platform::pixelformat::bgra,
                                                                 {platform::simulated::fixedRate(60)}),
                                     platform::simulated::format(160, 120, platform::pixelformat::bgra,
                                                                 {platform::simulated::fixedRate(30)})}});
        startController();
        ASSERT_TRUE(controller->activeFormat());
        ASSERT_EQ(controller->activeFormat()->width(), 320);
    }

    void startController()
    {
        controller = std::make_unique<DeviceObj>(system);
        controller->initializeDevices(true);
        settle();
    }

    // Runs the frames and main-thread work due now, without moving time.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            system->flushFrames();
            controller->videoOutputQueue()->sync([] {});
            platform::VirtualClock::drainMainThread();
        }
        collectLog();
    }

    void advance(double seconds, double step = 0.1)
    {
        const double until = clock.uptime() + seconds;
        while (clock.uptime() + 1e-9 < until) {
            clock.advance(std::min(step, until - clock.uptime()));
            settle();
        }
    }

    void collectLog()
    {
        const double now = clock.uptime();
        for (const QString& line : Console::recentLogLines(100)) {
            // "[HH:mm:ss.SSS] [File.cpp:12] message"
            const qsizetype source = line.indexOf(QStringLiteral("] ["));
            const qsizetype message = line.indexOf(QStringLiteral("] "), source + 3);
            log.push_back({now, line.mid(message + 2)});
        }
        Console::resetForTesting();
    }

    // The messages seen, in order, optionally only those from a moment on.
    QStringList messages(double from = 0) const
    {
        QStringList result;
        for (const auto& line : log) {
            if (line.time >= from)
                result << line.message;
        }
        return result;
    }

    static std::string joined(const QStringList& lines)
    {
        return lines.join(u'\n').toStdString();
    }

    // When each line with exactly this text was seen.
    std::vector<double> timesOf(const QString& message) const
    {
        std::vector<double> result;
        for (const auto& line : log) {
            if (line.message == message)
                result.push_back(line.time);
        }
        return result;
    }

    platform::simulated::SimulatedCaptureSession& session() const { return *system->sessions().front(); }

    platform::VirtualClock clock{start};
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<platform::simulated::SimulatedCaptureSystem> system =
        std::make_shared<platform::simulated::SimulatedCaptureSystem>();
    platform::simulated::SimulatedCaptureDevicePtr device;
    std::unique_ptr<DeviceObj> controller;
    std::vector<LogLine> log;
};

} // namespace vidmira::testing
