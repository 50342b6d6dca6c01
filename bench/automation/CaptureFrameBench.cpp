// What an agent waits for a frame: capture_frame through the automation socket (a new
// connection per call, as vidmira-mcp makes every call) and through vidmira-mcp
// (tools/call on its standard streams), against the real service and server, beside what a
// program writing the same frame with libpng (zlib level 1, the Up filter on every row)
// spends, in interleaved rounds of one run. Frames alternate between two pictures, so that
// no call finds its frame already encoded, except in the case that measures exactly that.
// Every PNG that comes back once per case is decoded and compared with its frame.
//
//   bench_automation_capture_frame [rounds per case]

#include "bench/automation/BenchApplication.h"
#include "bench/support/BenchTable.h"
#include "bench/support/BridgeProcess.h"
#include "bench/support/InterleavedRounds.h"
#include "platform/io/FileDescriptor.h"
#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketConnect.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>

#include <png.h>

#include <chrono>
#include <csetjmp>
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

// A desktop-like picture: a gradient, panels and lines of "text", so that PNG has work to
// do. variant moves the panels' lines, so two variants differ in pixels and fingerprint.
FrameSnapshot desktopStill(QSize size, int variant)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(30, 60, 120));
    sky.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), sky);
    const int columns = size.width() / 480, rows = size.height() / 360;
    for (int i = 0; i < columns * rows; ++i) {
        const QRect panel(80 + (i % columns) * 450, 80 + (i / columns) * 320, 400, 280);
        painter.fillRect(panel, QColor(240, 240, 240));
        painter.setPen(QColor(20 * (i % 12), 40, 80));
        for (int row = panel.top() + 12; row < panel.bottom() - 8; row += 14)
            painter.drawLine(panel.left() + 12, row,
                             panel.left() + 12 + (row * 37 + i * 91 + variant * 53) % 360, row);
    }
    painter.end();
    FrameSnapshot still;
    still.image = image;
    still.fingerprint.assign(64 * 36, std::uint8_t(90 + variant));
    still.sourceSize = image.size();
    return still;
}

// The peer: a frame of 32-bit BGRX words written with libpng, as a program that has the
// frame in memory would write it, into memory. Milliseconds; the PNG in png.
double libpngMilliseconds(const QImage& frame, std::vector<unsigned char>& png)
{
    png.clear();
    std::vector<png_const_bytep> rows(std::size_t(frame.height()));
    for (int y = 0; y < frame.height(); ++y)
        rows[std::size_t(y)] = frame.constScanLine(y);
    const auto start = SteadyClock::now();
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return -1;
    }
    png_set_write_fn(
        writer, &png,
        [](png_structp w, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(w));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(writer, info, png_uint_32(frame.width()), png_uint_32(frame.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(writer, 1);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(writer, info);
    png_set_bgr(writer);
    png_set_filler(writer, 0, PNG_FILLER_AFTER);
    png_write_image(writer, const_cast<png_bytepp>(rows.data()));
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return millisecondsSince(start);
}

struct Case {
    const char* name;
    QSize frame;
    const char* arguments;
    bool newFrameEachCall;
    bool table; // one of the goal's rows
};
const Case cases[] = {
    {"1920x1080, a new frame each call", {1920, 1080}, "{}", true, true},
    {"1920x1080, the same frame again", {1920, 1080}, "{}", false, true},
    {"max_width 1280 of 1920x1080, a new frame each call", {1920, 1080}, R"({"max_width":1280})", true, false},
    {"3840x2160, a new frame each call", {3840, 2160}, "{}", true, false},
};

} // namespace

int main(int argc, char** argv)
{
    // Painting the pictures needs the GUI application (scripts/bench runs it offscreen).
    QGuiApplication application(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    bench::printMachineLine("bench_automation_capture_frame");
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;

    bench::BenchApplication app;
    if (!app.isRunning()) {
        std::fprintf(stderr, "the automation server did not start\n");
        return 1;
    }
    const std::string socket = app.socketPath();
    const std::string token = app.token().toStdString();

    int status = 0;
    std::thread bench([&] {
        bench::BridgeProcess bridge(VIDMIRA_MCP_EXECUTABLE, app.home());
        const auto show = [&](const FrameSnapshot& frame) {
            QMetaObject::invokeMethod(qApp, [&] { app.capture().snapshot = frame; }, Qt::BlockingQueuedConnection);
        };
        QByteArray lastReply;
        const auto throughSocket = [&](const Case& c) {
            const std::string request = "{\"id\":\"B\",\"token\":\"" + token
                                        + "\",\"method\":\"capture_frame\",\"params\":" + c.arguments + "}\n";
            const auto start = SteadyClock::now();
            platform::FileDescriptor fd = platform::ipc::connectUnixSocket(socket, platform::ipc::noDeadline);
            platform::ipc::writeAll(fd.get(), QByteArray::fromStdString(request), platform::ipc::noDeadline);
            lastReply = platform::ipc::readLine(fd.get(), platform::ipc::noDeadline, 256 << 20);
            const double elapsed = millisecondsSince(start);
            if (!lastReply.contains("png_base64")) {
                std::fprintf(stderr, "no frame in the reply: %.200s\n", lastReply.constData());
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
        // The last reply's PNG against the frame it was made of (reduced as the service reduces).
        const auto samePixels = [&](const QImage& frame, QSize size) {
            const QJsonObject result = QJsonDocument::fromJson(lastReply).object().value("result").toObject();
            QImage decoded;
            if (!decoded.loadFromData(QByteArray::fromBase64(result.value("png_base64").toString().toLatin1()), "PNG"))
                return false;
            const QImage expected =
                size == frame.size() ? frame : frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return decoded.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32);
        };

        std::printf("capture_frame, %d interleaved rounds per case, ms per call\n", rounds);
        std::vector<unsigned char> peerPng;
        std::vector<std::pair<std::string, bench::Comparison>> tableRows;
        for (const Case& c : cases) {
            // The socket's calls alternate between two frames and the bridge's between two
            // others, so that, whatever the order in a round, no call follows one of the same
            // frame; the same-frame case shows one frame to all.
            std::vector<FrameSnapshot> frames;
            for (int variant = 0; variant < (c.newFrameEachCall ? 4 : 1); ++variant)
                frames.push_back(desktopStill(c.frame, variant));
            const auto frameOf = [&](int side, int round) -> const FrameSnapshot& {
                return c.newFrameEachCall ? frames[std::size_t(2 * side + (round & 1))] : frames[0];
            };
            std::vector<double> socketTimes, bridgeTimes, peerTimes, socketOverPeer;
            for (int round = -3; round < rounds; ++round) { // three rounds of warm-up
                const int r = round + 3;
                double socketMs = 0, bridgeMs = 0, peerMs = 0;
                // The order turns from round to round, so drift reaches every side alike.
                for (int k = 0; k < 3; ++k) {
                    switch ((r + k) % 3) {
                    case 0:
                        show(frameOf(0, r));
                        socketMs = throughSocket(c);
                        break;
                    case 1:
                        show(frameOf(1, r));
                        bridgeMs = throughBridge(c);
                        break;
                    default:
                        peerMs = libpngMilliseconds(frameOf(0, r).image, peerPng);
                    }
                }
                if (round < 0)
                    continue;
                socketTimes.push_back(socketMs);
                bridgeTimes.push_back(bridgeMs);
                peerTimes.push_back(peerMs);
                socketOverPeer.push_back(peerMs > 0 ? socketMs / peerMs : 0);
            }
            // The last socket call's PNG against its frame.
            const QJsonObject result = QJsonDocument::fromJson(lastReply).object().value("result").toObject();
            const QSize size(result.value("width").toInt(), result.value("height").toInt());
            const bool same = samePixels(frameOf(0, rounds + 2).image, size);
            if (!same) {
                std::fprintf(stderr, "%s: the PNG does not hold the frame's pixels\n", c.name);
                status = 1;
            }
            const qsizetype ourBytes = QByteArray::fromBase64(result.value("png_base64").toString().toLatin1()).size();
            std::printf("%s (PNG %lld bytes, libpng's %zu bytes; pixels %s)\n", c.name,
                        static_cast<long long>(ourBytes), peerPng.size(), same ? "checked" : "DIFFER");
            std::printf("  %-32s %s\n", "socket", bench::describe(bench::spreadOf(socketTimes), 3).c_str());
            std::printf("  %-32s %s\n", "vidmira-mcp", bench::describe(bench::spreadOf(bridgeTimes), 3).c_str());
            std::printf("  %-32s %s\n", "libpng zlib 1 + Up, same frame",
                        bench::describe(bench::spreadOf(peerTimes), 3).c_str());
            std::printf("  %-32s %s\n", "socket / libpng", bench::describe(bench::spreadOf(socketOverPeer), 3).c_str());
            std::fflush(stdout);
            if (c.table)
                tableRows.push_back({std::string("capture_frame ") + c.name + ", socket vs libpng zlib 1 + Up",
                                     bench::Comparison{socketTimes, peerTimes, socketOverPeer}});
        }
        for (const auto& [measure, comparison] : tableRows)
            bench::printTableLine(measure, comparison, 2, "ms", "\u2264 2.00");
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    bench.join();
    return status;
}
