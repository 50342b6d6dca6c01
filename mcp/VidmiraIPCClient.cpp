#include "mcp/VidmiraIPCClient.h"

#include "mcp/ApplicationLauncher.h"
#include "mcp/BridgeError.h"
#include "platform/time/ClockSleep.h"
#include "platform/BuildConfig.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/SocketError.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/paths/AutomationConnectionFile.h"
#include "platform/paths/HomeDirectory.h"
#include "platform/text/SystemErrorText.h"
#include "platform/time/Clock.h"

#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace vidmira::mcp {

namespace {

using platform::ipc::SocketError;

// The texts the MCP client sees for a failed exchange with the socket.
BridgeError transportFailure(const SocketError& failure, qsizetype replyLimitBytes)
{
    auto withReason = [&](const QString& what) {
        return BridgeError(BridgeError::Kind::transport,
                           what + platform::systemErrorText(failure.systemError()) + QStringLiteral("."));
    };
    auto plain = [](const QString& text) { return BridgeError(BridgeError::Kind::transport, text); };
    switch (failure.kind()) {
    case SocketError::Kind::pathTooLong:
        return plain(QStringLiteral("Vidmira socket path is too long."));
    case SocketError::Kind::cannotCreate:
        return withReason(QStringLiteral("Could not create IPC socket: "));
    case SocketError::Kind::cannotConnect:
    case SocketError::Kind::cannotListen:
        return withReason(QStringLiteral("Could not connect to Vidmira: "));
    case SocketError::Kind::peerIsAnotherUser:
        return plain(QStringLiteral("Vidmira's automation socket belongs to another user."));
    case SocketError::Kind::writeFailed:
        return withReason(QStringLiteral("IPC write failed: "));
    case SocketError::Kind::timedOut:
        return plain(QStringLiteral("Vidmira did not respond in time."));
    case SocketError::Kind::closedByPeer:
        return plain(QStringLiteral("Vidmira closed the IPC connection before responding."));
    case SocketError::Kind::lineTooLong:
        return plain(QStringLiteral("Vidmira's reply is longer than ") + QString::number(replyLimitBytes)
                     + QStringLiteral(" bytes."));
    }
    return plain(QString::fromUtf8(failure.what()));
}

QJsonValue resultOfReply(const QByteArray& line)
{
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw BridgeError(BridgeError::Kind::invalidResponse, parseError.errorString());
    if (!document.isObject())
        throw BridgeError(BridgeError::Kind::invalidResponse, QStringLiteral("Vidmira returned a non-object response."));

    QJsonObject reply = document.object();
    QJsonValue error = reply.value(QLatin1String("error"));
    if (error.isObject()) {
        QJsonValue message = error.toObject().value(QLatin1String("message"));
        throw BridgeError(BridgeError::Kind::invalidResponse,
                          message.isString() ? message.toString() : QStringLiteral("Vidmira automation failed."));
    }
    if (reply.contains(QLatin1String("result")))
        return reply.value(QLatin1String("result"));
    throw BridgeError(BridgeError::Kind::invalidResponse, QStringLiteral("Vidmira response did not contain a result."));
}

} // namespace

VidmiraIPCClient::VidmiraIPCClient()
    : VidmiraIPCClient(Environment{platform::homeDirectory(), vidmira::build::bundleIdentifier, launchVidmira})
{
}

VidmiraIPCClient::VidmiraIPCClient(Environment environment) : environment_(std::move(environment)) {}

std::vector<std::string> VidmiraIPCClient::connectionInfoPaths() const
{
    return platform::automationConnectionFileCandidates(environment_.home, environment_.bundleIdentifier);
}

QJsonValue VidmiraIPCClient::call(const QString& method, const QJsonObject& params) const
{
    double budgetEnd = platform::processClock().uptime() + attemptBudgetSeconds;
    struct LaunchTurn {
        LaunchGate& gate;
        bool owned = false;
        ~LaunchTurn()
        {
            if (owned)
                gate.finish();
        }
    } launchTurn{*launchGate_};

    QString lastFailure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool requestWritten = false;
        try {
            std::optional<ConnectionInfo> connection = firstUsableConnectionInfo(connectionInfoPaths());
            if (!connection)
                throw BridgeError(BridgeError::Kind::appUnavailable,
                                  QStringLiteral("Vidmira automation connection information was not found."));
            return call(*connection, method, params, requestWritten, budgetEnd);
        } catch (const BridgeError& failure) {
            bool retryable = !requestWritten
                             && (failure.kind() == BridgeError::Kind::appUnavailable
                                 || failure.kind() == BridgeError::Kind::transport);
            if (!retryable)
                throw;
            lastFailure = failure.text();
        }
        if (attempt == 0 && environment_.launch) {
            launchTurn.owned = launchGate_->begin();
            if (launchTurn.owned)
                environment_.launch();
        }
        platform::sleepOnProcessClock(retryPauseSeconds);
        if (platform::processClock().uptime() >= budgetEnd)
            break;
    }
    throw BridgeError(BridgeError::Kind::appUnavailable,
                      QStringLiteral("Vidmira is not available. Open the direct-download app and confirm Automation "
                                     "access in Settings. ")
                          + lastFailure);
}

QJsonValue VidmiraIPCClient::call(const ConnectionInfo& connection, const QString& method, const QJsonObject& params,
                                  bool& requestWritten) const
{
    return call(connection, method, params, requestWritten, std::numeric_limits<double>::infinity());
}

QJsonValue VidmiraIPCClient::call(const ConnectionInfo& connection, const QString& method, const QJsonObject& params,
                                  bool& requestWritten, double attemptDeadline) const
{
    requestWritten = false;
    try {
        return exchange(connection, method, params, requestWritten, attemptDeadline);
    } catch (const SocketError& failure) {
        throw transportFailure(failure, environment_.replyLimitBytes);
    }
}

QJsonValue VidmiraIPCClient::exchange(const ConnectionInfo& connection, const QString& method,
                                      const QJsonObject& params, bool& requestWritten, double attemptDeadline) const
{
    double start = platform::processClock().uptime();
    platform::FileDescriptor socket =
        platform::ipc::connectUnixSocket(connection.socketPath, std::min(start + connectSeconds, attemptDeadline));
    platform::ipc::requirePeerIsThisUser(socket.get());

    QJsonObject request{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("token"), connection.token},
        {QStringLiteral("method"), method},
        {QStringLiteral("params"), params},
    };
    QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
    line.append('\n');

    // Both limits start before the first byte leaves, so a reply that arrives while the
    // write is still being finished cannot stretch them.
    double sent = platform::processClock().uptime();
    platform::ipc::writeAll(socket.get(), line, std::min(sent + writeSeconds, attemptDeadline));
    requestWritten = true;
    return resultOfReply(platform::ipc::readLine(socket.get(), sent + replySeconds, environment_.replyLimitBytes));
}

} // namespace vidmira::mcp
