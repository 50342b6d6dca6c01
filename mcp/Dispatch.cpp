#include "mcp/MCPServer.h"

#include <QJsonDocument>

#include <exception>

namespace vidmira::mcp {

namespace {

QJsonObject objectMember(const QJsonObject& message, QLatin1String name)
{
    QJsonValue value = message.value(name);
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace

MCPServer::MCPServer(VidmiraIPCClient& ipcClient, OutputWriter output)
    : ipcClient_(ipcClient), output_(std::move(output))
{
}

QJsonObject MCPServer::initializeResult(const QJsonObject& parameters)
{
    QJsonValue requested = parameters.value(QLatin1String("protocolVersion"));
    return QJsonObject{
        {QStringLiteral("protocolVersion"), requested.isString() ? requested.toString() : QStringLiteral("2025-06-18")},
        {QStringLiteral("capabilities"),
         QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
        {QStringLiteral("serverInfo"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("vidmira")}, {QStringLiteral("version"), QStringLiteral("1.0.0")}}},
        {QStringLiteral("instructions"),
         QStringLiteral("Observe an HDMI capture target with screenshots/OCR and, when explicitly enabled in Vidmira "
                        "Settings, control it through Mirakey. Capture a fresh frame before coordinate clicks and use "
                        "wait_for_change after actions.")},
    };
}

void MCPServer::handle(const QByteArray& line)
{
    handle(line, [](std::function<void()> call) { call(); });
}

void MCPServer::handle(const QByteArray& line, const CallRunner& runCall)
{
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        writeError(QJsonValue::Null, -32700, QStringLiteral("Parse error: ") + parseError.errorString());
        return;
    }
    if (!document.isObject()) {
        writeError(QJsonValue::Null, -32700, QStringLiteral("Parse error: MCP message must be a JSON object."));
        return;
    }

    QJsonObject message = document.object();
    std::optional<QJsonValue> id;
    if (message.contains(QLatin1String("id")))
        id = message.value(QLatin1String("id"));

    QJsonValue methodValue = message.value(QLatin1String("method"));
    if (!methodValue.isString()) {
        if (id)
            writeError(*id, -32600, QStringLiteral("Missing method."));
        return;
    }
    QString method = methodValue.toString();

    if (method == QLatin1String("notifications/initialized") || method == QLatin1String("notifications/cancelled"))
        return;
    if (method == QLatin1String("tools/call")) {
        QJsonObject parameters = objectMember(message, QLatin1String("params"));
        try {
            runCall([this, id, parameters] { answer(id, [&] { return callTool(parameters); }); });
        } catch (...) {
            // No thread could take the call: answer with why, as for any failing handler.
            answer(id, []() -> QJsonObject { throw; });
        }
        return;
    }
    answer(id, [&]() -> QJsonObject {
        if (method == QLatin1String("initialize"))
            return initializeResult(objectMember(message, QLatin1String("params")));
        if (method == QLatin1String("ping"))
            return QJsonObject();
        if (method == QLatin1String("tools/list"))
            return QJsonObject{{QStringLiteral("tools"), tools()}};
        throw JSONRPCError(-32601, QStringLiteral("Method not found: ") + method + QStringLiteral("."));
    });
}

void MCPServer::answer(const std::optional<QJsonValue>& id, const std::function<QJsonObject()>& produce)
{
    try {
        QJsonObject result = produce();
        if (id)
            write(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), *id},
                              {QStringLiteral("result"), result}});
    } catch (const JSONRPCError& failure) {
        if (id)
            writeError(*id, failure.code, failure.message);
    } catch (const std::exception& failure) {
        if (id)
            writeError(*id, -32000, QString::fromUtf8(failure.what()));
    } catch (...) {
        if (id)
            writeError(*id, -32000, QStringLiteral("Unknown failure."));
    }
}

void MCPServer::writeError(const QJsonValue& id, int code, const QString& message)
{
    write(QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}},
    });
}

void MCPServer::write(const QJsonObject& answer)
{
    QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    line.append('\n');
    std::lock_guard lock(outputLock_);
    output_(line);
}

} // namespace vidmira::mcp
