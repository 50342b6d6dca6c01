// A fake Vidmira application for process tests and benchmarks: it serves the automation
// socket and writes the connection file, then runs until its standard input ends.
//
//   vidmira_fake_automation_server --home DIR --socket PATH [--token TEXT]
//       [--connection-file PATH] [--no-pid] [--log FILE] [--until-killed]
//
// Prints "ready" on standard output once it accepts connections. With --log it appends
// every request line it receives to FILE. With --until-killed it ignores its standard
// input and runs until a signal ends it (for a program started with /dev/null as input).

#include "tests/fakes/automation_server/FakeAutomationServer.h"

#include "platform/paths/AutomationConnectionFile.h"

#include <QFile>
#include <QUuid>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string home, socket, connectionFile, log;
    QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    bool withPid = true;
    bool untilKilled = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (option == "--home")
            home = value();
        else if (option == "--socket")
            socket = value();
        else if (option == "--token")
            token = QString::fromStdString(value());
        else if (option == "--connection-file")
            connectionFile = value();
        else if (option == "--no-pid")
            withPid = false;
        else if (option == "--until-killed")
            untilKilled = true;
        else if (option == "--log")
            log = value();
    }
    if (socket.empty() || (home.empty() && connectionFile.empty())) {
        std::fprintf(stderr, "usage: %s --home DIR --socket PATH\n", argv[0]);
        return 2;
    }
    if (connectionFile.empty())
        connectionFile = vidmira::platform::automationConnectionFile(home);

    vidmira::tests::FakeApplication application(token);
    std::mutex logLock;
    vidmira::tests::FakeAutomationServer server(socket, [&](const QByteArray& line) {
        if (!log.empty()) {
            std::lock_guard lock(logLock);
            QFile file(QString::fromStdString(log));
            if (file.open(QIODevice::Append))
                file.write(line + '\n');
        }
        return application.reply(line);
    });
    vidmira::tests::FakeAutomationServer::writeConnectionFile(connectionFile, socket, token,
                                                              withPid ? static_cast<long long>(::getpid()) : -1);
    std::printf("ready\n");
    std::fflush(stdout);

    if (untilKilled) {
        for (;;)
            ::pause();
    }
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    server.stop();
    return 0;
}
