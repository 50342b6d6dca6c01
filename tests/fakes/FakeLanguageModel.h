#pragma once

#include "automation/llm/LanguageModel.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace vidmira::tests {

// A language model that answers at once from the test's script and records every question.
class FakeLanguageModel final : public LanguageModel {
public:
    struct Question {
        QString condition; // or the prompt, for analyze
        QString text;
    };

    Availability available = Availability::availableWith(QStringLiteral("fake"));
    // Answers in order; once they run out, every evaluation is "no match".
    mutable std::deque<std::optional<ConditionResult>> answers;
    std::optional<QString> analysis;

    mutable std::vector<Question> evaluations;
    mutable std::vector<Question> analyses;

    platform::MainTask<Availability> availability() const override { co_return available; }

    platform::MainTask<std::optional<ConditionResult>> evaluate(QString condition, QString text) const override
    {
        if (!available.available)
            co_return std::nullopt;
        evaluations.push_back({std::move(condition), std::move(text)});
        if (answers.empty())
            co_return ConditionResult{false, QStringLiteral("Nothing like it.")};
        std::optional<ConditionResult> answer = std::move(answers.front());
        answers.pop_front();
        co_return answer;
    }

    platform::MainTask<std::optional<QString>> analyze(QString prompt, QString text) const override
    {
        if (!available.available)
            co_return std::nullopt;
        analyses.push_back({std::move(prompt), std::move(text)});
        co_return analysis;
    }

};

} // namespace vidmira::tests
