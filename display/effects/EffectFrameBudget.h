#pragma once

#include "effects/EffectFrameRule.h"
#include "effects/VideoEffect.h"

#include <QString>

#include <array>
#include <optional>

namespace vidmira {

// An effect that is too slow: its id and the time its slow pass took.
struct SlowEffect {
    QString effectID;
    double seconds = 0;
};

// Measures the effect pass on the GPU with a pair of timestamp queries around it (an
// elapsed-time query reads wrongly in software when the pass spans more than one batch of
// the driver's work) and reads their results when they are in, never waiting for them.
// Render thread, with the context current; release() before the context goes.
class EffectFrameBudget {
public:
    EffectFrameBudget() = default;
    ~EffectFrameBudget() = default;
    EffectFrameBudget(const EffectFrameBudget&) = delete;
    EffectFrameBudget& operator=(const EffectFrameBudget&) = delete;

    // Around one pass of the effect; a pass is not measured while every query is still
    // under way.
    void passBegins(const VideoEffect& effect);
    void passEnds();
    // The effect to switch off, once for each run of it, when the results in so far say so.
    std::optional<SlowEffect> slowEffect();
    // A frame without the effect: its measurements start again.
    void plainFrame();
    void release();

private:
    struct Query {
        unsigned begin = 0;
        unsigned end = 0;
        bool inFlight = false;
        // The run of effect frames it measures; results of an ended run are dropped.
        unsigned run = 0;
    };
    void collect();

    std::array<Query, 4> queries_{};
    std::size_t next_ = 0;
    std::optional<std::size_t> open_;
    unsigned run_ = 0;
    // The effect being measured, by id and source, and whether it was reported.
    QString effectID_;
    QString source_;
    EffectPassRecord record_;
    std::optional<double> slowSeconds_;
    bool reported_ = false;
};

} // namespace vidmira
