// What vidmira-mcp adds to a tool call: the time of a tools/call "status" through the
// bridge, against the same request sent straight to the automation socket with the same
// socket code, both against the fake application. The two go in interleaved pairs (the
// order alternating), and the overhead is the difference within each pair, so that noise
// between the two sides does not enter it.
//
//   bench_mcp_status [pairs]

#include "bench/support/BenchTable.h"
#include "bench/support/BridgeProcess.h"
#include "bench/support/InterleavedRounds.h"
#include "bench/support/LatencySummary.h"
#include "mcp/VidmiraIPCClient.h"
#include "platform/paths/AutomationConnectionFile.h"
#include "platform/text/NumberText.h"
#include "tests/fakes/automation_server/FakeAutomationServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    vidmira::bench::printMachineLine("bench_mcp_status");
    int calls = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    QTemporaryDir home(QStringLiteral("/tmp/vmcp-bench-XXXXXX"));
    std::string homePath = home.path().toStdString();
    QString token = QStringLiteral("bench-token");
    vidmira::tests::FakeApplication fake(token);
    vidmira::tests::FakeAutomationServer server(homePath + "/app.sock",
                                                [&](const QByteArray& line) { return fake.reply(line); });
    vidmira::tests::FakeAutomationServer::writeConnectionFile(vidmira::platform::automationConnectionFile(homePath),
                                                              server.socketPath(), token, ::getpid());

    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status","arguments":{}}})"
                                "\n";
    vidmira::bench::BridgeProcess bridge(VIDMIRA_MCP_EXECUTABLE, homePath);
    vidmira::mcp::VidmiraIPCClient client;
    vidmira::mcp::ConnectionInfo connection{server.socketPath(), token};
    auto throughBridge = [&] {
        auto start = Clock::now();
        std::string answer = bridge.exchange(request);
        double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (answer.find("isError") != std::string::npos) {
            std::fprintf(stderr, "the bridge reported an error: %s\n", answer.c_str());
            std::exit(1);
        }
        return milliseconds;
    };
    auto straight = [&] {
        bool written = false;
        auto start = Clock::now();
        client.call(connection, QStringLiteral("status"), {}, written);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (int i = 0; i < 50; ++i) {
        throughBridge();
        straight();
    }

    vidmira::bench::Comparison pairs = vidmira::bench::interleavedRounds(calls, throughBridge, straight);
    std::vector<double> overhead;
    for (std::size_t k = 0; k < pairs.first.size(); ++k)
        overhead.push_back(pairs.first[k] - pairs.second[k]);

    vidmira::bench::printComparison("tools/call status, ms per call; bridge: through vidmira-mcp, direct: straight to the socket", "bridge", "direct",
                                    pairs, 3);
    using vidmira::platform::fixed;
    std::printf("  overhead per pair (bridge minus direct), ms\n");
    std::printf("    %s  p95 %s ms  (goal: median under 1 ms)\n",
                vidmira::bench::describe(vidmira::bench::spreadOf(overhead), 3).c_str(),
                fixed(vidmira::bench::summarise(overhead).p95, 3).c_str());
    vidmira::bench::printTableLine("vidmira-mcp tools/call status, bridge vs straight to the socket", pairs, 3, "ms",
                                   "overhead under 1 ms (median " + fixed(vidmira::bench::spreadOf(overhead).median, 3)
                                       + " ms)");
    return 0;
}
