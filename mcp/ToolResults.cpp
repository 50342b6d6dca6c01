#include "mcp/BridgeError.h"
#include "mcp/MCPServer.h"
#include "mcp/VidmiraIPCClient.h"

#include "platform/text/NumberText.h"

#include <QJsonDocument>

#include <cmath>
#include <exception>

namespace vidmira::mcp {

namespace {

QJsonObject textItem(const QString& text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

QJsonObject content(const QJsonArray& items)
{
    return QJsonObject{{QStringLiteral("content"), items}};
}

QString stringMember(const QJsonObject& object, QLatin1String name)
{
    QJsonValue value = object.value(name);
    return value.isString() ? value.toString() : QString();
}

QString withHeader(const QString& header, const QString& text)
{
    return header.isEmpty() ? text : header + QStringLiteral("\n\n") + text;
}

std::optional<QJsonObject> frameResult(const QJsonValue& result)
{
    QJsonObject frame = result.toObject();
    QJsonValue png = frame.value(QLatin1String("png_base64"));
    if (!result.isObject() || !png.isString())
        return std::nullopt;
    frame.remove(QLatin1String("png_base64"));
    return content(QJsonArray{
        textItem(jsonText(frame)),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                    {QStringLiteral("data"), png},
                    {QStringLiteral("mimeType"), QStringLiteral("image/png")}},
    });
}

QJsonObject recognizedText(const QJsonObject& result)
{
    QString frameID = stringMember(result, QLatin1String("frameID"));
    if (!result.value(QLatin1String("frameID")).isString())
        frameID = stringMember(result, QLatin1String("frame_id"));
    QString header = frameID.isEmpty() ? QString() : QStringLiteral("Frame ID: ") + frameID;
    return content(QJsonArray{textItem(withHeader(header, stringMember(result, QLatin1String("text"))))});
}

QJsonObject loggedText(const QJsonObject& result)
{
    QStringList header;
    QJsonValue lineCount = result.value(QLatin1String("lineCount"));
    if (lineCount.isDouble()) {
        double count = std::trunc(lineCount.toDouble());
        header << QStringLiteral("Line count: ") + QString::fromStdString(platform::fixed(count, 0));
    }
    QJsonValue duration = result.value(QLatin1String("durationSeconds"));
    if (duration.isDouble())
        header << QStringLiteral("Duration: ") + platform::fixedQ(duration.toDouble(), 2) + QStringLiteral(" seconds");
    return content(QJsonArray{textItem(withHeader(header.join(QLatin1Char('\n')), stringMember(result, QLatin1String("text"))))});
}

} // namespace

QString jsonText(const QJsonValue& value)
{
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    else if (value.isString())
        return value.toString();
    else {
        // A scalar reads as it would inside JSON: null, true, 3, 0.5.
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        text = text.mid(1, text.size() - 2);
    }
    if (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

QJsonObject MCPServer::callTool(const QJsonObject& parameters) const
{
    QJsonValue name = parameters.value(QLatin1String("name"));
    if (parameters.isEmpty() || !name.isString())
        throw JSONRPCError(-32602, QStringLiteral("tools/call requires a tool name."));
    QJsonValue arguments = parameters.value(QLatin1String("arguments"));

    auto failed = [](const QString& text) {
        return QJsonObject{{QStringLiteral("isError"), true}, {QStringLiteral("content"), QJsonArray{textItem(text)}}};
    };
    QJsonValue result;
    try {
        result = ipcClient_.call(name.toString(), arguments.isObject() ? arguments.toObject() : QJsonObject());
    } catch (const BridgeError& failure) {
        // The application's text as it came, also past a U+0000 that what() would stop at.
        return failed(failure.text());
    } catch (const std::exception& failure) {
        return failed(QString::fromUtf8(failure.what()));
    }
    return toolResult(name.toString(), result);
}

QJsonObject MCPServer::toolResult(const QString& name, const QJsonValue& result)
{
    if (name == QLatin1String("capture_frame") || name == QLatin1String("wait_for_change")) {
        if (auto frame = frameResult(result))
            return *frame;
    } else if (name == QLatin1String("recognize_text") && result.isObject()) {
        return recognizedText(result.toObject());
    } else if (name == QLatin1String("start_text_logging") && result.isObject()) {
        return loggedText(result.toObject());
    }
    return content(QJsonArray{textItem(jsonText(result))});
}

} // namespace vidmira::mcp
