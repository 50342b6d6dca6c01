#pragma once

#include "effects/EffectSourceChecks.h"

#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace vidmira::testing {

// Effect checks that answer from a script. By default every verdict is known at once, as
// for sources already checked; deferred, a check waits until the test answers it.
class ScriptedEffectChecks final : public EffectSourceChecks {
public:
    using Script = std::function<EffectCheckVerdict(const QString& source)>;

    explicit ScriptedEffectChecks(Script script = {}) : script_(std::move(script)) {}

    std::optional<EffectCheckVerdict> knownVerdict(const QString& source) const override
    {
        if (auto found = answered_.find(source); found != answered_.end())
            return found->second;
        if (deferred)
            return std::nullopt;
        asked.append(source);
        return script_ ? script_(source) : EffectCheckVerdict{};
    }

    void check(const QString& source, Done done) override
    {
        if (auto known = knownVerdict(source)) {
            done(*known);
            return;
        }
        pending_[source].push_back(std::move(done));
        asked.append(source);
    }

    // Answers the checks of the source that wait, and every later one.
    void answer(const QString& source, const EffectCheckVerdict& verdict)
    {
        answered_[source] = verdict;
        auto waiting = std::move(pending_[source]);
        pending_.erase(source);
        for (const Done& done : waiting)
            done(verdict);
    }

    bool waiting(const QString& source) const { return pending_.count(source) > 0; }

    bool deferred = false;
    // Every source the checks were asked about, in order.
    mutable QStringList asked;

private:
    Script script_;
    std::map<QString, EffectCheckVerdict> answered_;
    std::map<QString, std::vector<Done>> pending_;
};

} // namespace vidmira::testing
