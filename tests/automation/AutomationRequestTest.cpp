#include "automation/AutomationRequest.h"
#include "automation/AutomationToken.h"
#include "automation/JsonLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vidmira;

namespace {

const QString token = QString(72, QLatin1Char('A'));

QByteArray replyFor(const QByteArray& line, const QString& serverToken = token)
{
    const ParsedRequest parsed = parseRequestLine(line, serverToken);
    if (parsed.call)
        return "call " + parsed.call->method.toUtf8() + " "
               + QJsonDocument(parsed.call->params).toJson(QJsonDocument::Compact) + " id="
               + (parsed.call->id ? parsed.call->id->toUtf8() : QByteArray("null"));
    return compactJsonLine(automationErrorResponse(parsed.id, parsed.errorMessage)).chopped(1);
}

QByteArray request(const QByteArray& members)
{
    return "{\"token\":\"" + token.toUtf8() + "\"" + (members.isEmpty() ? "" : "," + members) + "}";
}

} // namespace

TEST(AutomationRequest, ParsesAuthenticatesAndEchoesTheId)
{
    struct Case {
        const char* name;
        QByteArray line;
        QByteArray reply;
    };
    const auto error = [](const char* id, const char* message) {
        return QByteArray("{\"error\":{\"code\":-32000,\"message\":\"") + message + "\"},\"id\":" + id + "}";
    };
    const std::vector<Case> cases = {
        {"array", "[]", error("null", "Request must be a JSON object.")},
        {"not JSON", "{\"a\":", error("null", "unterminated object")},
        {"string id echoed on failed authentication", "{\"id\":\"a\",\"token\":\"nope\"}",
         error("\"a\"", "Authentication failed.")},
        {"number id is absent", "{\"id\":7,\"token\":\"nope\"}", error("null", "Authentication failed.")},
        {"no token, no method", "{\"id\":\"x\"}", error("\"x\"", "Authentication failed.")},
        {"token of another type", "{\"token\":5,\"method\":\"status\"}", error("null", "Authentication failed.")},
        {"token one character short", "{\"token\":\"" + token.chopped(1).toUtf8() + "\",\"method\":\"status\"}",
         error("null", "Authentication failed.")},
        {"method of another type", request("\"id\":\"m\",\"method\":5"), error("\"m\"", "Missing method.")},
        {"missing method", request(""), error("null", "Missing method.")},
        {"empty method goes to the table", request("\"method\":\"\""), "call  {} id=null"},
        {"params not an object", request("\"id\":\"p\",\"method\":\"status\",\"params\":[1]"), "call status {} id=p"},
        {"params kept", request("\"method\":\"scroll\",\"params\":{\"amount\":3},\"extra\":1"),
         "call scroll {\"amount\":3} id=null"},
        {"carriage return is white space", request("\"method\":\"status\"") + "\r", "call status {} id=null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replyFor(c.line), c.reply);
    }
}

TEST(AutomationRequest, AStoppedServerAuthenticatesNothing)
{
    EXPECT_EQ(replyFor("{\"token\":\"\",\"method\":\"status\"}", QString()),
              "{\"error\":{\"code\":-32000,\"message\":\"Authentication failed.\"},\"id\":null}");
    EXPECT_FALSE(automationTokenMatches(QString(), QString()));
}

TEST(AutomationToken, IsTwoUpperCaseVersionFourUuidsAndNewEachTime)
{
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    const QString first = makeAutomationToken();
    ASSERT_EQ(first.size(), 72);
    EXPECT_TRUE(uuid.match(first.left(36)).hasMatch()) << first.toStdString();
    EXPECT_TRUE(uuid.match(first.mid(36)).hasMatch()) << first.toStdString();
    EXPECT_NE(first, makeAutomationToken());
    EXPECT_TRUE(automationTokenMatches(first, first));
}

TEST(JsonLine, WritesOneCompactLine)
{
    const QByteArray line = compactJsonLine(automationResponse(QStringLiteral("a"), QJsonValue(QJsonValue::Null)));
    EXPECT_EQ(line, "{\"id\":\"a\",\"result\":null}\n");
    EXPECT_EQ(compactJsonLine(automationResponse(std::nullopt, QJsonObject{{"k", "line\nbreak"}})),
              "{\"id\":null,\"result\":{\"k\":\"line\\nbreak\"}}\n");
}

TEST(JsonLine, ReplacesBrokenTextInsteadOfFailing)
{
    QString loneHigh = QStringLiteral("a");
    loneHigh.append(QChar(0xD800));
    loneHigh.append(QLatin1Char('b'));
    QString loneLow;
    loneLow.append(QChar(0xDC00));
    const QString pair = QStringLiteral("\U0001F916");
    const QJsonObject result{{"high", loneHigh},
                             {"low", QJsonArray{loneLow}},
                             {"pair", pair},
                             {"bytes", QString::fromUtf8("x\xff\xfe" "y")},
                             {loneLow, 1}};
    const QByteArray line = compactJsonLine(automationResponse(std::nullopt, result));
    EXPECT_FALSE(line.contains("\\ud")) << line.toStdString();
    const QJsonObject back = QJsonDocument::fromJson(line).object().value("result").toObject();
    EXPECT_EQ(back.value("high").toString(), QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(back.value("low").toArray().at(0).toString(), QStringLiteral("\uFFFD"));
    EXPECT_EQ(back.value("pair").toString(), pair);
    EXPECT_EQ(back.value("bytes").toString(), QStringLiteral("x\uFFFD\uFFFDy"));
    EXPECT_TRUE(back.contains(QStringLiteral("\uFFFD")));
}

TEST(JsonLine, RefusesNumbersThatAreNotFinite)
{
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        const QJsonObject reply = automationResponse(std::nullopt, QJsonArray{QJsonObject{{"sourceFPS", value}}});
        try {
            compactJsonLine(reply);
            ADD_FAILURE() << "written: " << value;
        } catch (const JsonEncodingError& error) {
            EXPECT_STREQ(error.what(),
                         "The value at result[0].sourceFPS is not a finite number and cannot be written as JSON.");
        }
    }
}
