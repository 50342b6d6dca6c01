// What a user's script meets when it asks the running application for its status: the
// round trip of "status" over the automation socket (connect, request line, reply line,
// close, as vidmira-mcp makes every call) while the main window shows a 1920 x 1080 60 fps
// picture, beside an echo server that answers each line with the same reply over the same
// kind of socket. One client, then 32 at once, in interleaved rounds. Alongside, how long
// work posted to the main thread waits for its turn meanwhile (the window's share), and
// the same rounds once more against the server and service alone on a main thread that
// draws nothing (their own share).
//
//   bench_automation_status [rounds]

#include "bench/automation/BenchApplication.h"
#include "bench/automation/ShowingApplication.h"
#include "bench/support/InterleavedRounds.h"
#include "platform/dispatch/MainThread.h"
#include "platform/io/FileDescriptor.h"
#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/ipc/UnixSocketListen.h"
#include "platform/time/Clock.h"
#include "platform/dispatch/Mutex.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace vidmira;
using SteadyClock = std::chrono::steady_clock;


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

// The round trips of one round: clients at once, calls each, a new connection per call.
struct Round {
    std::vector<double> milliseconds;
    int refused = 0;
};

Round roundTrips(const std::string& path, const QByteArray& request, int clients, int calls)
{
    threading::Mutex mutex{"StatusRoundTripBench.round"};
    Round round;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            int refused = 0;
            for (int i = 0; i < calls; ++i) {
                const auto begin = SteadyClock::now();
                platform::FileDescriptor fd = platform::ipc::connectUnixSocket(path, platform::ipc::noDeadline);
                platform::ipc::writeAll(fd.get(), request, platform::ipc::noDeadline);
                const QByteArray reply = platform::ipc::readLine(fd.get(), platform::ipc::noDeadline, 1 << 20);
                mine.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count());
                if (reply.contains("Too many automation connections."))
                    ++refused;
            }
            std::lock_guard lock(mutex);
            round.milliseconds.insert(round.milliseconds.end(), mine.begin(), mine.end());
            round.refused += refused;
        });
    }
    for (auto& thread : threads)
        thread.join();
    return round;
}

// How long work posted to the main thread waits for its turn, sampled every few
// milliseconds for as long as it runs.
class MainThreadTurns {
public:
    MainThreadTurns()
        : probing_([this] { probe(); })
    {
    }
    ~MainThreadTurns()
    {
        stop_ = true;
        probing_.join();
    }
    std::vector<double> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(turns_, {});
    }

private:
    void probe()
    {
        while (!stop_) {
            auto ran = std::make_shared<std::promise<SteadyClock::time_point>>();
            auto future = ran->get_future();
            const auto posted = SteadyClock::now();
            platform::postToMain([ran] { ran->set_value(SteadyClock::now()); });
            if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
                continue;
            {
                std::lock_guard lock(mutex_);
                turns_.push_back(std::chrono::duration<double, std::milli>(future.get() - posted).count());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> stop_{false};
    threading::Mutex mutex_{"StatusRoundTripBench.mainThreadTurns"};
    std::vector<double> turns_;
    std::thread probing_;
};

std::string milliseconds(const bench::Spread& spread)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f [%.3f\u2013%.3f] ms", spread.median, spread.min, spread.max);
    return text;
}

std::string ratio(const bench::Spread& spread)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2f [%.2f\u2013%.2f]", spread.median, spread.min, spread.max);
    return text;
}

// One client count's rounds against the echo server, printed; with a main-thread probe,
// the main thread's turn meanwhile as well.
struct Outcome {
    bench::Comparison comparison;
    int refused = 0;
};

Outcome compare(const std::string& title, const std::string& appSocket, const std::string& echoSocket,
                const QByteArray& request, int rounds, int clients, int calls, double goal, bool probeMainThread)
{
    Outcome outcome;
    std::vector<double> turns;
    std::unique_ptr<MainThreadTurns> turnProbe = probeMainThread ? std::make_unique<MainThreadTurns>() : nullptr;
    outcome.comparison = bench::interleavedRounds(
        rounds,
        [&] {
            if (turnProbe)
                turnProbe->take();
            const Round round = roundTrips(appSocket, request, clients, calls);
            if (turnProbe) {
                const auto sampled = turnProbe->take();
                turns.insert(turns.end(), sampled.begin(), sampled.end());
            }
            outcome.refused += round.refused;
            return bench::spreadOf(round.milliseconds).median;
        },
        [&] { return bench::spreadOf(roundTrips(echoSocket, request, clients, calls).milliseconds).median; });
    char heading[200];
    std::snprintf(heading, sizeof heading, "status round trip, %s, %d client%s at once, %d calls each per round, ms",
                  title.c_str(), clients, clients == 1 ? "" : "s", calls);
    char goalText[32];
    std::snprintf(goalText, sizeof goalText, "goal median <= %.0f ms", goal);
    bench::printComparison(heading, "application", "echo server", outcome.comparison, 3, goalText);
    if (turnProbe) {
        const bench::Spread turn = bench::spreadOf(turns);
        std::printf("  main thread's turn for posted work meanwhile: %s over %zu samples (the window's share)\n",
                    milliseconds(turn).c_str(), turns.size());
    }
    std::printf("  \"Too many automation connections.\" replies: %d of %d calls\n", outcome.refused,
                rounds * clients * calls);
    std::fflush(stdout);
    return outcome;
}

// The application's status reply, which the echo server gives byte for byte. The
// connection that fetches it closes before the rounds, so that it takes no slot.
QByteArray replyOf(const std::string& socket, const QByteArray& request)
{
    platform::FileDescriptor fd = platform::ipc::connectUnixSocket(socket, platform::ipc::noDeadline);
    platform::ipc::writeAll(fd.get(), request, platform::ipc::noDeadline);
    return platform::ipc::readLine(fd.get(), platform::ipc::noDeadline, 1 << 20) + "\n";
}

QByteArray statusRequest(const QString& token)
{
    return "{\"id\":\"B\",\"token\":\"" + token.toUtf8() + "\",\"method\":\"status\"}\n";
}

struct Load {
    int clients;
    int calls;
    double goal;
};
constexpr Load loads[] = {{1, 100, 1.0}, {32, 20, 2.0}};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    bench::printMachineLine("bench_automation_status");
    std::vector<std::string> table;

    // The goal: the whole application, its window showing the picture.
    bench::OwnXDisplay display;
    bench::ShowingApplication application;
    const int status = application.run(1, argv, [&](bench::ShowingApplication& app) {
        const std::string appSocket = app.socketPath();
        const QByteArray request = statusRequest(app.token());
        const std::string echoSocket = appSocket.substr(0, appSocket.rfind('/')) + "/echo.sock";
        EchoServer echo(echoSocket, replyOf(appSocket, request));
        for (const Load& load : loads) {
            const Outcome outcome = compare("window showing 1080p60", appSocket, echoSocket, request, rounds,
                                            load.clients, load.calls, load.goal, true);
            char row[512];
            std::snprintf(row, sizeof row, "TABLE\tautomation status, %d client%s, 1080p60 on screen\t%s\t%s\t%s\t"
                          "median \u2264 %.0f ms, no refusals (%d refused)",
                          load.clients, load.clients == 1 ? "" : "s",
                          milliseconds(bench::spreadOf(outcome.comparison.first)).c_str(),
                          milliseconds(bench::spreadOf(outcome.comparison.second)).c_str(),
                          ratio(bench::spreadOf(outcome.comparison.ratios)).c_str(), load.goal, outcome.refused);
            table.emplace_back(row);
        }
    });
    if (status != 0)
        return status;

    // The server's and the service's own share: the same server and service over a capture
    // engine with a device in use, on a main thread that draws nothing.
    QCoreApplication qtApplication(argc, argv);
    bench::BenchApplication headless;
    if (!headless.isRunning()) {
        std::fprintf(stderr, "the automation server did not start\n");
        return 1;
    }
    std::thread worker([&] {
        const std::string appSocket = headless.socketPath();
        const QByteArray request = statusRequest(headless.token());
        const std::string echoSocket = appSocket.substr(0, appSocket.rfind('/')) + "/echo.sock";
        EchoServer echo(echoSocket, replyOf(appSocket, request));
        for (const Load& load : loads)
            compare("no window (the server's own share)", appSocket, echoSocket, request, rounds, load.clients,
                    load.calls, load.goal, false);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    worker.join();

    for (const auto& line : table)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}
