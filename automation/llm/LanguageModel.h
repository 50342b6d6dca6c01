#pragma once

#include "platform/coro/MainTask.h"

#include <QString>

#include <optional>

namespace vidmira {

// What the watcher and the automation service need of a language model: whether it can be
// used now, a yes/no judgement of screen text with a reason, and a free answer about it.
// The application uses LocalLLMService; tests give a fake. Calls run on the main thread and
// suspend while the model works; they never throw.
class LanguageModel {
public:
    struct Availability {
        bool available = false;
        // Why the model cannot be used, in words for the user; empty when available.
        QString reason;
        // The model that answers, when available.
        QString model;

        static Availability availableWith(QString model) { return {true, {}, std::move(model)}; }
        static Availability unavailable(QString reason) { return {false, std::move(reason), {}}; }
        friend bool operator==(const Availability&, const Availability&) = default;
    };

    struct ConditionResult {
        bool matched = false;
        QString reason;
        friend bool operator==(const ConditionResult&, const ConditionResult&) = default;
    };

    virtual ~LanguageModel() = default;

    virtual platform::MainTask<Availability> availability() const = 0;
    // Absent when the model is unavailable or the request failed.
    virtual platform::MainTask<std::optional<ConditionResult>> evaluate(QString condition, QString text) const = 0;
    virtual platform::MainTask<std::optional<QString>> analyze(QString prompt, QString text) const = 0;
};

} // namespace vidmira
