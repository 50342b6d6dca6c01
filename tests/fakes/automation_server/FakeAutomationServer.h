#pragma once

#include "platform/io/FileDescriptor.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidmira::tests {

// A stand-in for the application's automation socket: it listens on a Unix-domain socket,
// reads request lines and answers each with the line its handler returns. Every
// connection runs on its own thread, so handlers may block.
class FakeAutomationServer {
public:
    // Gets the raw request line (without its line feed) and returns the reply line
    // (without its line feed). An empty reply closes the connection without answering.
    using Handler = std::function<QByteArray(const QByteArray& line)>;

    FakeAutomationServer(std::string socketPath, Handler handler);
    ~FakeAutomationServer();

    FakeAutomationServer(const FakeAutomationServer&) = delete;
    FakeAutomationServer& operator=(const FakeAutomationServer&) = delete;

    const std::string& socketPath() const { return socketPath_; }

    // Every request line received so far, in arrival order.
    std::vector<QByteArray> requests() const;

    // Blocks until at least count request lines have arrived.
    void waitForRequests(std::size_t count) const;

    void stop();

    // Writes a connection file as the application does: owner-only folder and file.
    // pid < 0 leaves the "pid" member out.
    static void writeConnectionFile(const std::string& path, const std::string& socketPath, const QString& token,
                                    long long pid);

private:
    void acceptLoop();
    void serve(platform::FileDescriptor connection);

    std::string socketPath_;
    Handler handler_;
    platform::FileDescriptor listener_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<QByteArray> requests_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
    bool stopped_ = false;
};

// The behaviour of the fake application used by the process tests, the end-to-end test
// and the benchmark: token check, a few methods with plausible results, and the
// application's error texts for everything else.
class FakeApplication {
public:
    explicit FakeApplication(QString token);

    QByteArray reply(const QByteArray& line);

    // A small real PNG image, as standard base64.
    static QString pngBase64();

private:
    QByteArray answer(const QJsonObject& request);

    QString token_;
    std::mutex mutex_;
    std::condition_variable answered_;
    unsigned long answeredCount_ = 0;
};

} // namespace vidmira::tests
