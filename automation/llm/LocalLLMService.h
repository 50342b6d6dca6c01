#pragma once

#include "automation/llm/LanguageModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace vidmira {

// The language model of a model server on this computer, reached through its
// Ollama-compatible HTTP API. Holds only where the server is and how long to wait: every
// call asks the server afresh and opens nothing that outlives it, so any caller may make an
// instance where it needs one.
class LocalLLMService final : public LanguageModel {
public:
    struct Settings {
        QUrl baseUrl = defaultBaseUrl();
        // Listing the models is quick on a running server.
        double listTimeout = 10.0;
        // A model on a small computer can take minutes to load and answer, but one that never
        // answers must not hold its caller for good.
        double requestTimeout = 180.0;
    };

    // The most of one reply that is read: a model list or a chat answer is far smaller, and
    // a server that sends more is cut off rather than read without end.
    static constexpr qint64 maxReplyBytes = 4 * 1024 * 1024;

    LocalLLMService();
    explicit LocalLLMService(Settings settings);

    // Where every instance made with the default settings finds the server: 127.0.0.1:11434
    // unless useBaseUrl chose another. Main thread.
    static QUrl defaultBaseUrl();
    // Sends every service made from now on to this server (the test bed's model server), so
    // that the automation service, the watcher and the settings window ask the same one.
    static void useBaseUrl(const QUrl& url);

    platform::MainTask<Availability> availability() const override;
    platform::MainTask<std::optional<ConditionResult>> evaluate(QString condition, QString text) const override;
    platform::MainTask<std::optional<QString>> analyze(QString prompt, QString text) const override;

    // The pieces of each request, kept apart so that they can be checked as data.
    static QString conditionInstructions();
    static QString conditionPrompt(const QString& condition, const QString& text);
    static QString analysisInstructions();
    static QString analysisPrompt(const QString& prompt, const QString& text);
    // The JSON schema the server's structured output must follow for a condition answer.
    static QJsonObject conditionAnswerSchema();
    // The chat request's body; schema absent for a plain text answer.
    static QJsonObject chatRequest(const QString& model, const QString& instructions, const QString& prompt,
                                   const std::optional<QJsonObject>& schema);
    // What a model list answer means: the first model in name order, or why none can be used.
    static Availability availabilityFromModelList(const QJsonDocument& list);
    // The condition answer in a chat reply's content, or absent when it is not one.
    static std::optional<ConditionResult> conditionAnswer(const QString& content);

private:
    // The chat reply's text, or the failure's description.
    struct ChatOutcome {
        std::optional<QString> content;
        QString failure;
    };
    platform::MainTask<ChatOutcome> chat(QJsonObject request) const;

    Settings settings_;
};

} // namespace vidmira
