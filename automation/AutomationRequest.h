#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vidmira {

// One authenticated request, ready for the method table.
struct AutomationCall {
    std::optional<QString> id;
    QString method;
    QJsonObject params;
};

// What a request line asks for: a call, or the reply it gets at once (not JSON, not an
// object, failed authentication, no method).
struct ParsedRequest {
    std::optional<AutomationCall> call;
    std::optional<QString> id;
    QString errorMessage; // when there is no call
};

// Reads one line (without its line feed) against the server's current token, which is
// empty while the server is stopped. Nothing but the token is looked at before it matched.
ParsedRequest parseRequestLine(const QByteArray& line, const QString& serverToken);

// {"id": id or null, "result": value} or {"id": ..., "error": {"code": -32000, "message": ...}}.
QJsonObject automationResponse(const std::optional<QString>& id, const QJsonValue& result);
QJsonObject automationErrorResponse(const std::optional<QString>& id, const QString& message);

inline constexpr int automationErrorCode = -32000;

} // namespace vidmira
