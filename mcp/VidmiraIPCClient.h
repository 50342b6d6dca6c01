#pragma once

#include "mcp/ConnectionInfo.h"
#include "mcp/LaunchGate.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidmira::mcp {

// How the bridge reaches the running application: for every tool call it reads the
// connection file afresh, opens a new connection to the automation socket, writes one
// request line and reads one reply line. It holds no state between calls but whether a
// launch is under way, so any number of threads may call it at once.
class VidmiraIPCClient final {
public:
    // What the client depends on; tests give their own home folder and launcher.
    struct Environment {
        std::string home;
        std::string bundleIdentifier;
        std::function<void()> launch;
        qsizetype replyLimitBytes = 256 * 1024 * 1024;
    };

    static constexpr int attempts = 26;
    static constexpr double retryPauseSeconds = 0.2;
    static constexpr double connectSeconds = 10;
    static constexpr double writeSeconds = 10;
    // No attempt waits past this time after the call began: the pauses between attempts and
    // one connect or write limit, so that a listener that never accepts or never reads
    // ends the call in about fifteen seconds rather than one limit per attempt.
    static constexpr double attemptBudgetSeconds = attempts * retryPauseSeconds + connectSeconds;
    // Text logging and recording run up to 300 s on the application's side.
    static constexpr double replySeconds = 600;

    // The user's home folder, this build's bundle identifier and the real launcher.
    VidmiraIPCClient();
    explicit VidmiraIPCClient(Environment environment);

    // Sends method with params and returns the reply's "result", whatever its type.
    // Failures before the request has been written completely are retried for about five
    // seconds, with one launch of the application after the first unless another call's
    // launch is under way; later failures end the call at once, since the application may
    // already have acted on the request. Throws BridgeError.
    QJsonValue call(const QString& method, const QJsonObject& params) const;

    // One exchange with one socket. requestWritten turns true once the whole request line
    // has been written.
    QJsonValue call(const ConnectionInfo& connection, const QString& method, const QJsonObject& params,
                    bool& requestWritten) const;

    // The candidate connection files, in the order they are tried.
    std::vector<std::string> connectionInfoPaths() const;

private:
    // One exchange whose connect and write wait no later than attemptDeadline.
    QJsonValue call(const ConnectionInfo& connection, const QString& method, const QJsonObject& params,
                    bool& requestWritten, double attemptDeadline) const;
    QJsonValue exchange(const ConnectionInfo& connection, const QString& method, const QJsonObject& params,
                        bool& requestWritten, double attemptDeadline) const;

    Environment environment_;
    std::shared_ptr<LaunchGate> launchGate_ = std::make_shared<LaunchGate>();
};

} // namespace vidmira::mcp
