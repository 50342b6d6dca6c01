// What the automation server adds to a request: the round trip of "status" over the
// socket (connect, request line, reply line, close, as vidmira-mcp makes every call),
// against a trivial server on the same socket type that answers each line with a fixed
// reply of the same size, with 1 and with 16 clients at once, in one run.
//
//   bench_automation_status [calls per client]

#include "bench/automation/BenchApplication.h"
#include "bench/support/LatencySummary.h"
#include "platform/io/FileDescriptor.h"
#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/ipc/UnixSocketListen.h"
#include "platform/text/NumberText.h"
#include "platform/time/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace vidmira;
using SteadyClock = std::chrono::steady_clock;

using bench::LatencySummary;
using bench::summarise;

// The trivial server: one thread per connection, each line answered with the same bytes.
class EchoServer {
public:
    EchoServer(const std::string& path, QByteArray reply)
        : listener_(platform::ipc::listenOnUnixSocket(path, 64))
        , reply_(std::move(reply))
        , accepting_([this] { accept(); })
    {
    }
    ~EchoServer()
    {
        ::shutdown(listener_.get(), SHUT_RDWR);
        accepting_.join();
    }

private:
    void accept()
    {
        for (;;) {
            platform::FileDescriptor connection = platform::ipc::acceptConnection(listener_.get());
            if (!connection.valid())
                return;
            std::thread([this, fd = connection.release()] {
                platform::FileDescriptor owned(fd);
                try {
                    for (;;) {
                        platform::ipc::readLine(fd, platform::ipc::noDeadline, 1 << 20);
                        platform::ipc::writeAll(fd, reply_, platform::ipc::noDeadline);
                    }
                } catch (const std::exception&) {
                }
            }).detach();
        }
    }

    platform::FileDescriptor listener_;
    QByteArray reply_;
    std::thread accepting_;
};

std::vector<double> roundTrips(const std::string& path, const QByteArray& request, int clients, int calls)
{
    std::mutex mutex;
    std::vector<double> all;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            for (int i = 0; i < calls; ++i) {
                const auto begin = SteadyClock::now();
                platform::FileDescriptor fd = platform::ipc::connectUnixSocket(path, platform::ipc::noDeadline);
                platform::ipc::writeAll(fd.get(), request, platform::ipc::noDeadline);
                platform::ipc::readLine(fd.get(), platform::ipc::noDeadline, 1 << 20);
                mine.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count());
            }
            std::lock_guard lock(mutex);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    }
    for (auto& thread : threads)
        thread.join();
    return all;
}

QString text(double milliseconds)
{
    return platform::fixedQ(milliseconds, 3);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qtApplication(argc, argv);
    const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    // The real service over a capture engine with a device in use, so status answers
    // without waiting for discovery.
    bench::BenchApplication application;
    if (!application.isRunning()) {
        std::fprintf(stderr, "the automation server did not start\n");
        return 1;
    }
    const std::string appSocket = application.socketPath();
    const std::string runtime = appSocket.substr(0, appSocket.rfind('/'));
    const QString token = application.token();
    const QByteArray request = "{\"id\":\"B\",\"token\":\"" + token.toUtf8() + "\",\"method\":\"status\"}\n";

    // The echo server answers with a reply of the same length as the application's.
    platform::FileDescriptor probe = platform::ipc::connectUnixSocket(appSocket, platform::ipc::noDeadline);
    std::atomic<bool> probed{false};
    QByteArray appReply;
    std::thread probing([&] {
        platform::ipc::writeAll(probe.get(), request, platform::ipc::noDeadline);
        appReply = platform::ipc::readLine(probe.get(), platform::ipc::noDeadline, 1 << 20) + "\n";
        probed = true;
    });
    while (!probed)
        QCoreApplication::processEvents();
    probing.join();
    const std::string echoSocket = runtime + "/echo.sock";
    EchoServer echo(echoSocket, appReply);

    std::thread bench([&] {
        std::printf("status round trip over the automation socket, %d calls per client, a new connection each\n",
                    calls);
        std::printf("%-8s %-22s %12s %12s\n", "clients", "server", "median ms", "p95 ms");
        for (const int clients : {1, 16}) {
            const LatencySummary app = summarise(roundTrips(appSocket, request, clients, calls));
            const LatencySummary trivial = summarise(roundTrips(echoSocket, request, clients, calls));
            std::printf("%-8d %-22s %12s %12s\n", clients, "application", qPrintable(text(app.median)),
                        qPrintable(text(app.p95)));
            std::printf("%-8d %-22s %12s %12s\n", clients, "trivial echo", qPrintable(text(trivial.median)),
                        qPrintable(text(trivial.p95)));
            std::printf("%-8d %-22s %12s %12s\n", clients, "added by application",
                        qPrintable(text(app.median - trivial.median)), qPrintable(text(app.p95 - trivial.p95)));
        }
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    bench.join();
    return 0;
}
