#pragma once

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "capture/DeviceObj.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vidmira::testing {

// The capture controller on simulated devices, in virtual time, with a fresh in-memory
// preferences store. It gathers every console line (the console keeps only fifteen) and
// fails the test when a threading rule is broken.
class CaptureScenario : public ::testing::Test {
protected:
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<platform::simulated::SimulatedCaptureSystem> system =
        std::make_shared<platform::simulated::SimulatedCaptureSystem>();
    std::unique_ptr<DeviceObj> controller;
    QStringList logLines;

    void SetUp() override
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        Console::resetForTesting();
        Metrics::resetForTesting();
        threading::setViolationHandler([this](const char* rule) {
            std::lock_guard lock(violationMutex_);
            violations_.emplace_back(rule);
        });
    }

    void TearDown() override
    {
        controller.reset();
        threading::setViolationHandler(nullptr);
        std::lock_guard lock(violationMutex_);
        EXPECT_TRUE(violations_.empty()) << violations_.front();
    }

    static platform::simulated::SimulatedDeviceSpec spec(std::string id, std::string name,
                                                         std::vector<platform::CaptureFormatDescription> formats)
    {
        platform::simulated::SimulatedDeviceSpec result;
        result.uniqueID = std::move(id);
        result.localizedName = std::move(name);
        result.formats = std::move(formats);
        return result;
    }

    // Two sizes and two codes, best first: 640x360 MJPG at 30, then 320x180 YUYV at 60 and 30.
    static std::vector<platform::CaptureFormatDescription> usualFormats()
    {
        using namespace platform::simulated;
        return {format(320, 180, platform::pixelformat::yuyv, {fixedRate(60), fixedRate(30)}),
                format(640, 360, platform::pixelformat::mjpg, {fixedRate(30)})};
    }

    DeviceObj& start(bool autoSelect = true)
    {
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->initializeDevices(autoSelect);
        settle();
        return *controller;
    }

    // Runs the main thread's posted work and waits for the capture-session queue, until
    // both are idle: a round that leaves no posted work behind. Without an end after many
    // rounds the controller keeps posting work to itself, which is a fault of its own.
    void settle()
    {
        for (int round = 0;; ++round) {
            QCoreApplication::sendPostedEvents();
            collectLog();
            if (controller)
                controller->captureSessionDiagnostics(); // waits for the queued session work
            collectLog();
            if (platform::pendingMainWork() == 0)
                return;
            if (round == 10000) {
                ADD_FAILURE() << "the main thread does not become idle";
                return;
            }
        }
    }

    // Settles until the condition holds; for work that ends on another thread (the
    // termination queue), so the wait is bounded in real time instead of in rounds.
    bool settleUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            settle();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
    }

    // Moves virtual time in small steps, letting frames flow through the controller.
    void run(double seconds, double step = 0.05)
    {
        // The last step lands on the exact target, so timers due then do fire.
        const double target = clock.uptime() + seconds;
        while (clock.uptime() < target) {
            clock.advance(std::min(step, target - clock.uptime()));
            system->flushFrames();
            if (controller)
                controller->videoOutputQueue()->sync([] {});
            settle();
        }
    }

    // The messages logged since the last call.
    QStringList takeLog()
    {
        collectLog();
        return std::exchange(logLines, {});
    }

    std::optional<QString> metric(const QString& category, const QString& name) const
    {
        const QString prefix = u'[' + category + QStringLiteral("] ") + name + u':';
        for (const auto& line : Metrics::formattedMetrics()) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed();
        }
        return std::nullopt;
    }

    PreferencesStore& defaults() { return AppPreferences::shared().defaults(); }

    static bool containsInOrder(const QStringList& lines, const QStringList& expected)
    {
        qsizetype at = 0;
        for (const auto& line : lines) {
            if (at < expected.size() && line == expected[at])
                ++at;
        }
        return at == expected.size();
    }

private:
    void collectLog()
    {
        // "[HH:mm:ss.SSS] [File.cpp:12] message": keep the message. The console keeps
        // fifteen lines, so it is emptied at every look.
        for (const auto& line : Console::recentLogLines(1000)) {
            const qsizetype source = line.indexOf(QStringLiteral("] ["));
            const qsizetype message = source < 0 ? -1 : line.indexOf(QStringLiteral("] "), source + 3);
            logLines.append(message < 0 ? line : line.mid(message + 2));
        }
        Console::resetForTesting();
    }

    std::mutex violationMutex_;
    std::vector<std::string> violations_;
};

} // namespace vidmira::testing
