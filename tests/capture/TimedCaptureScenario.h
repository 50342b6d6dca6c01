#pragma once

#include "tests/support/CaptureScenario.h"

#include <ostream>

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

// The capture scenario with every console line stamped with the virtual time it was
// seen at, for the health monitor's timelines.
class TimedCaptureScenario : public CaptureScenario {
protected:
    struct LogLine {
        double time;
        QString message;
    };

    // The virtual clock's start; the controller is made and its mode applied then.
    static constexpr double t0 = 1000.0;

    // These helpers stop at their first fatal failure; callers wrap them in
    // ASSERT_NO_FATAL_FAILURE so that the test stops there too.

    // One device with a 320 x 180 BGRA mode at 60 frames per second, which the controller
    // chooses, and a 160 x 120 one at 30. Small frames keep long timelines quick.
    void startWithDevice()
    {
        using namespace platform::simulated;
        device = system->addDevice(spec("sim-1", "Sim One",
                                        {format(320, 180, platform::pixelformat::bgra, {fixedRate(60)}),
                                         format(160, 120, platform::pixelformat::bgra, {fixedRate(30)})}));
        ASSERT_NO_FATAL_FAILURE(startController());
        ASSERT_TRUE(controller->activeFormat());
        ASSERT_EQ(controller->activeFormat()->width(), 320);
    }

    void startController()
    {
        ASSERT_DOUBLE_EQ(clock.uptime(), t0);
        start();
        stamp();
    }

    // Runs the work due now, without moving time.
    void settle()
    {
        system->flushFrames();
        controller->videoOutputQueue()->sync([] {});
        CaptureScenario::settle();
        stamp();
    }

    void advance(double seconds, double step = 0.1)
    {
        const double until = clock.uptime() + seconds;
        while (clock.uptime() + 1e-9 < until) {
            run(std::min(step, until - clock.uptime()), step);
            stamp();
        }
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

    static std::string joined(const QStringList& lines) { return lines.join(u'\n').toStdString(); }

    platform::simulated::SimulatedCaptureSession& session() const { return *system->sessions().front(); }

    platform::simulated::SimulatedCaptureDevicePtr device;
    std::vector<LogLine> log;

private:
    void stamp()
    {
        const double now = clock.uptime();
        for (const QString& line : takeLog())
            log.push_back({now, line});
    }
};

} // namespace vidmira::testing
