#include "automation/llm/LocalLLMService.h"

#include "foundation/Console.h"
#include "automation/llm/ModelServerExchange.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <algorithm>

namespace vidmira {

namespace {

const QString unavailableText = QStringLiteral("The on-device model is unavailable.");

QUrl endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

QString httpStatusFailure(int status)
{
    return QStringLiteral("The model server answered with HTTP status %1.").arg(QString::number(status));
}

} // namespace

LocalLLMService::LocalLLMService()
    : LocalLLMService(Settings{})
{
}

LocalLLMService::LocalLLMService(Settings settings)
    : settings_(std::move(settings))
{
}

namespace {

QUrl& processBaseUrl()
{
    static QUrl url(QStringLiteral("http://127.0.0.1:11434"));
    return url;
}

} // namespace

QUrl LocalLLMService::defaultBaseUrl()
{
    return processBaseUrl();
}

void LocalLLMService::useBaseUrl(const QUrl& url)
{
    processBaseUrl() = url;
}

QString LocalLLMService::conditionInstructions()
{
    return QStringLiteral("You decide whether a described condition is true given text captured from a\n"
                          "computer screen. Only report a match when the condition is clearly satisfied\n"
                          "by the text. Be precise and avoid false positives.");
}

QString LocalLLMService::conditionPrompt(const QString& condition, const QString& text)
{
    return QStringLiteral("Condition: ") + condition + QStringLiteral("\n\nScreen text:\n") + text
        + QStringLiteral("\n\nDoes the screen text satisfy the condition?");
}

QString LocalLLMService::analysisInstructions()
{
    return QStringLiteral(
        "You analyze text captured from a remote screen and answer the user's request concisely and accurately.");
}

QString LocalLLMService::analysisPrompt(const QString& prompt, const QString& text)
{
    return prompt + QStringLiteral("\n\nScreen text:\n") + text;
}

QJsonObject LocalLLMService::conditionAnswerSchema()
{
    const QJsonObject matched{
        {QStringLiteral("type"), QStringLiteral("boolean")},
        {QStringLiteral("description"), QStringLiteral("true only if the condition is clearly satisfied by the screen text")},
    };
    const QJsonObject reason{
        {QStringLiteral("type"), QStringLiteral("string")},
        {QStringLiteral("description"), QStringLiteral("one short sentence explaining the decision")},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("matched"), matched}, {QStringLiteral("reason"), reason}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("matched"), QStringLiteral("reason")}},
    };
}

QJsonObject LocalLLMService::chatRequest(const QString& model, const QString& instructions, const QString& prompt,
                                         const std::optional<QJsonObject>& schema)
{
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), instructions}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}},
    };
    // No options: the model's own defaults for sampling, temperature and answer length.
    QJsonObject request{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("stream"), false},
    };
    if (schema)
        request.insert(QStringLiteral("format"), *schema);
    return request;
}

LanguageModel::Availability LocalLLMService::availabilityFromModelList(const QJsonDocument& list)
{
    if (!list.isObject() || !list.object().value(QStringLiteral("models")).isArray())
        return Availability::unavailable(unavailableText);
    QStringList names;
    for (const QJsonValue& entry : list.object().value(QStringLiteral("models")).toArray()) {
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            names.append(name);
    }
    if (names.isEmpty())
        return Availability::unavailable(QStringLiteral("The on-device model is still downloading. Try again later."));
    return Availability::availableWith(*std::min_element(names.begin(), names.end()));
}

std::optional<LanguageModel::ConditionResult> LocalLLMService::conditionAnswer(const QString& content)
{
    const QJsonDocument answer = QJsonDocument::fromJson(content.toUtf8());
    const QJsonValue matched = answer.object().value(QStringLiteral("matched"));
    const QJsonValue reason = answer.object().value(QStringLiteral("reason"));
    if (!matched.isBool() || !reason.isString())
        return std::nullopt;
    return ConditionResult{matched.toBool(), reason.toString()};
}

namespace {

// A network manager of the call's own: nothing is shared between calls, and the screen text
// never goes through a proxy.
std::unique_ptr<QNetworkAccessManager> makeNetwork()
{
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy::NoProxy);
    return network;
}

} // namespace

platform::MainTask<LanguageModel::Availability> LocalLLMService::availability() const
{
    auto network = makeNetwork();
    auto listing = exchangeWithModelServer(*network, endpoint(settings_.baseUrl, QStringLiteral("/api/tags")),
                                           std::nullopt, settings_.listTimeout, maxReplyBytes);
    const ModelServerReply reply = co_await std::move(listing);
    switch (reply.outcome) {
    case ModelServerReply::Outcome::refused:
        co_return Availability::unavailable(QStringLiteral("Requires a local model server on this computer."));
    case ModelServerReply::Outcome::timedOut:
    case ModelServerReply::Outcome::failed:
        co_return Availability::unavailable(unavailableText);
    case ModelServerReply::Outcome::answered:
        break;
    }
    if (reply.httpStatus != 200)
        co_return Availability::unavailable(unavailableText);
    co_return availabilityFromModelList(reply.json);
}

platform::MainTask<LocalLLMService::ChatOutcome> LocalLLMService::chat(QJsonObject request) const
{
    auto network = makeNetwork();
    auto exchange = exchangeWithModelServer(*network, endpoint(settings_.baseUrl, QStringLiteral("/api/chat")),
                                            QJsonDocument(request).toJson(QJsonDocument::Compact),
                                            settings_.requestTimeout, maxReplyBytes);
    const ModelServerReply reply = co_await std::move(exchange);
    if (reply.outcome != ModelServerReply::Outcome::answered)
        co_return ChatOutcome{std::nullopt, reply.failure};
    if (reply.httpStatus != 200)
        co_return ChatOutcome{std::nullopt, httpStatusFailure(reply.httpStatus)};
    const QJsonValue content =
        reply.json.object().value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
    if (!content.isString())
        co_return ChatOutcome{std::nullopt, QStringLiteral("The model server's answer holds no message.")};
    co_return ChatOutcome{content.toString(), {}};
}

platform::MainTask<std::optional<LanguageModel::ConditionResult>> LocalLLMService::evaluate(QString condition,
                                                                                           QString text) const
{
    auto checking = availability();
    const Availability model = co_await std::move(checking);
    if (!model.available)
        co_return std::nullopt;
    auto asking = chat(chatRequest(model.model, conditionInstructions(), conditionPrompt(condition, text),
                                                conditionAnswerSchema()));
    const ChatOutcome outcome = co_await std::move(asking);
    if (!outcome.content) {
        Console::log(QStringLiteral("LocalLLM evaluate failed: ") + outcome.failure);
        co_return std::nullopt;
    }
    std::optional<ConditionResult> answer = conditionAnswer(*outcome.content);
    if (!answer)
        Console::log(QStringLiteral("LocalLLM evaluate failed: The model's answer has no \"matched\" and \"reason\"."));
    co_return answer;
}

platform::MainTask<std::optional<QString>> LocalLLMService::analyze(QString prompt, QString text) const
{
    auto checking = availability();
    const Availability model = co_await std::move(checking);
    if (!model.available)
        co_return std::nullopt;
    auto asking = chat(chatRequest(model.model, analysisInstructions(), analysisPrompt(prompt, text),
                                                std::nullopt));
    const ChatOutcome outcome = co_await std::move(asking);
    if (!outcome.content)
        Console::log(QStringLiteral("LocalLLM analyze failed: ") + outcome.failure);
    co_return outcome.content;
}

} // namespace vidmira
