#include "automation/AutomationRequest.h"

#include "automation/AutomationToken.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace vidmira {

ParsedRequest parseRequestLine(const QByteArray& line, const QString& serverToken)
{
    ParsedRequest parsed;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        parsed.errorMessage = parseError.errorString();
        return parsed;
    }
    if (!document.isObject()) {
        parsed.errorMessage = QStringLiteral("Request must be a JSON object.");
        return parsed;
    }
    const QJsonObject request = document.object();
    if (const auto id = request.value(QLatin1String("id")); id.isString())
        parsed.id = id.toString();

    const auto token = request.value(QLatin1String("token"));
    if (!token.isString() || !automationTokenMatches(token.toString(), serverToken)) {
        parsed.errorMessage = QStringLiteral("Authentication failed.");
        return parsed;
    }
    const auto method = request.value(QLatin1String("method"));
    if (!method.isString()) {
        parsed.errorMessage = QStringLiteral("Missing method.");
        return parsed;
    }
    const auto params = request.value(QLatin1String("params"));
    parsed.call = AutomationCall{parsed.id, method.toString(), params.isObject() ? params.toObject() : QJsonObject()};
    return parsed;
}

namespace {

QJsonValue idValue(const std::optional<QString>& id)
{
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject automationResponse(const std::optional<QString>& id, const QJsonValue& result)
{
    return QJsonObject{{QStringLiteral("id"), idValue(id)},
                       {QStringLiteral("result"), result.isUndefined() ? QJsonValue(QJsonValue::Null) : result}};
}

QJsonObject automationErrorResponse(const std::optional<QString>& id, const QString& message)
{
    return QJsonObject{
        {QStringLiteral("id"), idValue(id)},
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("code"), automationErrorCode}, {QStringLiteral("message"), message}}}};
}

} // namespace vidmira
