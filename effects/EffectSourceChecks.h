#pragma once

#include "effects/EffectCheck.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vidmira {

namespace platform {
class SerialQueue;
}

// The verdicts on users' effect sources, each found once per source text. Main thread.
class EffectSourceChecks {
public:
    using Done = std::function<void(const EffectCheckVerdict&)>;

    virtual ~EffectSourceChecks() = default;
    // The verdict on this text, when it is known.
    virtual std::optional<EffectCheckVerdict> knownVerdict(const QString& source) const = 0;
    // Finds the verdict (at once when it is known) and hands it to done on the main thread.
    virtual void check(const QString& source, Done done) = 0;
};

// Runs the checks one at a time on a queue of its own ("EffectCheck") and keeps every
// verdict for the life of the process; a text asked for again while its check runs waits
// for that check. Ending it stops a running check.
class EffectSourceChecker final : public EffectSourceChecks {
public:
    // Runs on the queue: the verdict on the text; it should end soon once stop is set.
    using Check = std::function<EffectCheckVerdict(const QString& source, const std::atomic<bool>& stop)>;

    explicit EffectSourceChecker(Check check);
    // The application's checker: vidmira-effect-check on the application's windowing
    // platform.
    static std::shared_ptr<EffectSourceChecker> inHelperProcess();
    ~EffectSourceChecker() override;

    std::optional<EffectCheckVerdict> knownVerdict(const QString& source) const override;
    void check(const QString& source, Done done) override;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace vidmira
