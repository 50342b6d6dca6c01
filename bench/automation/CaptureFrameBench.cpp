// What an agent waits for a frame: capture_frame of a 1920 × 1080 picture at full size and
// reduced to max_width 1280, through the automation socket (a new connection per call, as
// vidmira-mcp makes every call) and through vidmira-mcp (tools/call on its standard
// streams), in one run against the real service and server over a still capture.
//
//   bench_automation_capture_frame [calls per case]

#include "bench/automation/BenchApplication.h"
#include "bench/support/BridgeProcess.h"
#include "bench/support/InterleavedRounds.h"
#include "bench/support/LatencySummary.h"
#include "platform/io/FileDescriptor.h"
#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/text/NumberText.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vidmira;
using SteadyClock = std::chrono::steady_clock;

double millisecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// A desktop-like picture: a gradient, panels and fine detail, so that PNG has work to do.
FrameSnapshot desktopStill()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1920, 1080);
    sky.setColorAt(0, QColor(30, 60, 120));
    sky.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 12; ++i) {
        const QRect panel(80 + (i % 4) * 450, 80 + (i / 4) * 320, 400, 280);
        painter.fillRect(panel, QColor(240, 240, 240));
        painter.setPen(QColor(20 * i, 40, 80));
        for (int row = panel.top() + 12; row < panel.bottom() - 8; row += 14)
            painter.drawLine(panel.left() + 12, row, panel.left() + 12 + (row * 37 + i * 91) % 360, row);
    }
    painter.end();
    FrameSnapshot still;
    still.image = image;
    still.fingerprint.assign(64 * 36, 90);
    still.sourceSize = image.size();
    return still;
}

struct Case {
    const char* name;
    const char* arguments;
};
const Case cases[] = {{"1920x1080", "{}"}, {"max_width 1280", R"({"max_width":1280})"}};

} // namespace

int main(int argc, char** argv)
{
    // Painting the picture needs the GUI application (scripts/bench runs it offscreen).
    QGuiApplication application(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    bench::printMachineLine("bench_automation_capture_frame");
    const int calls = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    // The real service and server over a capture engine that shows a still, so that every
    // call encodes a frame and none waits for discovery.
    bench::BenchApplication app;
    if (!app.isRunning()) {
        std::fprintf(stderr, "the automation server did not start\n");
        return 1;
    }
    app.capture().snapshot = desktopStill();
    const std::string socket = app.socketPath();
    const std::string token = app.token().toStdString();

    int status = 0;
    std::thread bench([&] {
        bench::BridgeProcess bridge(VIDMIRA_MCP_EXECUTABLE, app.home());
        const auto throughSocket = [&](const Case& c) {
            const std::string request = "{\"id\":\"B\",\"token\":\"" + token
                                        + "\",\"method\":\"capture_frame\",\"params\":" + c.arguments + "}\n";
            const auto start = SteadyClock::now();
            platform::FileDescriptor fd = platform::ipc::connectUnixSocket(socket, platform::ipc::noDeadline);
            platform::ipc::writeAll(fd.get(), QByteArray::fromStdString(request), platform::ipc::noDeadline);
            const QByteArray reply = platform::ipc::readLine(fd.get(), platform::ipc::noDeadline, 64 << 20);
            const double elapsed = millisecondsSince(start);
            if (!reply.contains("png_base64")) {
                std::fprintf(stderr, "no frame in the reply: %.200s\n", reply.constData());
                status = 1;
            }
            return elapsed;
        };
        const auto throughBridge = [&](const Case& c) {
            const std::string request =
                std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"capture_frame",)")
                + "\"arguments\":" + c.arguments + "}}\n";
            const auto start = SteadyClock::now();
            const std::string answer = bridge.exchange(request);
            const double elapsed = millisecondsSince(start);
            if (answer.find("\"image\"") == std::string::npos || answer.find("isError") != std::string::npos) {
                std::fprintf(stderr, "the bridge gave no image: %.200s\n", answer.c_str());
                status = 1;
            }
            return elapsed;
        };
        std::printf("capture_frame of a 1920x1080 still, %d calls per case, ms per call\n", calls);
        std::printf("%-16s %-14s %12s %12s\n", "frame", "path", "median ms", "p95 ms");
        for (const Case& c : cases) {
            for (int i = 0; i < 5; ++i) {
                throughSocket(c);
                throughBridge(c);
            }
            // Interleaved, so that a machine that drifts during the run reaches both alike.
            const bench::Comparison paths =
                bench::interleavedRounds(calls, [&] { return throughSocket(c); }, [&] { return throughBridge(c); });
            const bench::LatencySummary socketTimes = bench::summarise(paths.first);
            const bench::LatencySummary bridgeTimes = bench::summarise(paths.second);
            std::printf("%-16s %-14s %12s %12s\n", c.name, "socket", platform::fixed(socketTimes.median, 3).c_str(),
                        platform::fixed(socketTimes.p95, 3).c_str());
            std::printf("%-16s %-14s %12s %12s\n", c.name, "vidmira-mcp",
                        platform::fixed(bridgeTimes.median, 3).c_str(), platform::fixed(bridgeTimes.p95, 3).c_str());
        }
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    bench.join();
    return status;
}
