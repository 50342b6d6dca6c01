#pragma once

#include "platform/dispatch/Mutex.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace vidmira::mcp {

class VidmiraIPCClient;

// The Model Context Protocol server of vidmira-mcp: JSON-RPC 2.0 messages, one per line,
// on standard input, answers one per line on standard output. Each tools/call becomes one
// request to the application through the client.
class MCPServer final {
public:
    // A failure that a handler answers with its own JSON-RPC code and message.
    struct JSONRPCError : std::runtime_error {
        JSONRPCError(int errorCode, const QString& errorMessage)
            : std::runtime_error(errorMessage.toStdString()), code(errorCode), message(errorMessage)
        {
        }
        int code;
        QString message;
    };

    // Receives one complete answer line, line feed included.
    using OutputWriter = std::function<void(const QByteArray&)>;

    // Takes one tool call's work and runs it, now or on another thread.
    using CallRunner = std::function<void(std::function<void()>)>;

    // A slow tool call must not hold up the others, but a client flooding the bridge must
    // not make it start threads without end either. The bound holds for tool calls only.
    static constexpr int maximumConcurrentMessages = 16;
    // Every other message is answered at once; a few threads keep one answer that waits for
    // room on standard output from holding up the next.
    static constexpr int messageThreads = 4;

    MCPServer(VidmiraIPCClient& ipcClient, OutputWriter output);

    // Reads lines from inputFd until its end, handling each on the request queue, and
    // returns after every started message has been handled.
    void run(int inputFd);

    // Handles one message completely and writes at most one answer. Never throws.
    void handle(const QByteArray& line);

    // The same, except that a tools/call is handed to runCall, which answers it when it runs.
    void handle(const QByteArray& line, const CallRunner& runCall);

    static QJsonObject initializeResult(const QJsonObject& parameters);

    // The result of a tools/call. Throws JSONRPCError only when the tool name is missing.
    QJsonObject callTool(const QJsonObject& parameters) const;

    // The tool result for a successful call of tool name that returned result.
    static QJsonObject toolResult(const QString& name, const QJsonValue& result);

    // The 24 tool descriptors for tools/list, built on first use.
    static const QJsonArray& tools();

    static QJsonObject tool(const QString& name, const QString& description, const QJsonObject& properties,
                            const QStringList& required);
    static QJsonObject stringSchema(const QString& description, const std::optional<QString>& defaultValue = {});
    static QJsonObject booleanSchema(const QString& description, bool defaultValue);
    static QJsonObject numberSchema(const QString& description, double defaultValue);

    void writeError(const QJsonValue& id, int code, const QString& message);
    void write(const QJsonObject& answer);

private:
    // Writes the result of produce as the answer to id, or the error it throws. Never throws.
    void answer(const std::optional<QJsonValue>& id, const std::function<QJsonObject()>& produce);

    VidmiraIPCClient& ipcClient_;
    threading::Mutex outputLock_{"MCPServer.outputLock"};
    OutputWriter output_;
};

// The JSON text of a value as tool results show it: indented, keys sorted. A value that is
// neither object nor array is shown as its plain text (a string as itself).
QString jsonText(const QJsonValue& value);

} // namespace vidmira::mcp
