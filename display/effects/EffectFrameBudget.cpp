#include "display/effects/EffectFrameBudget.h"

#include "display/effects/EffectGL.h"

namespace vidmira {

void EffectFrameBudget::passBegins(const VideoEffect& effect)
{
    if (effect.id != effectID_ || effect.source != source_) {
        effectID_ = effect.id;
        source_ = effect.source;
        plainFrame();
    }
    collect();
    Query& query = queries_[next_];
    if (query.inFlight)
        return;
    if (query.begin == 0) {
        glGenQueries(1, &query.begin);
        glGenQueries(1, &query.end);
    }
    glQueryCounter(query.begin, GL_TIMESTAMP);
    query.run = run_;
    open_ = next_;
}

void EffectFrameBudget::passEnds()
{
    if (!open_)
        return;
    glQueryCounter(queries_[*open_].end, GL_TIMESTAMP);
    queries_[*open_].inFlight = true;
    next_ = (*open_ + 1) % queries_.size();
    open_.reset();
}

void EffectFrameBudget::collect()
{
    // Results arrive in the order the passes were drawn: the oldest first.
    for (std::size_t i = 0; i < queries_.size(); ++i) {
        Query& query = queries_[(next_ + i) % queries_.size()];
        if (!query.inFlight)
            continue;
        GLint available = GL_FALSE;
        glGetQueryObjectiv(query.end, GL_QUERY_RESULT_AVAILABLE, &available);
        if (available != GL_TRUE)
            break;
        GLuint64 began = 0;
        GLuint64 ended = 0;
        glGetQueryObjectui64v(query.begin, GL_QUERY_RESULT, &began);
        glGetQueryObjectui64v(query.end, GL_QUERY_RESULT, &ended);
        query.inFlight = false;
        if (query.run != run_ || ended < began)
            continue;
        if (auto slow = record_.add(double(ended - began) / 1e9); slow && !reported_ && !slowSeconds_)
            slowSeconds_ = slow;
    }
}

std::optional<SlowEffect> EffectFrameBudget::slowEffect()
{
    collect();
    if (!slowSeconds_ || reported_)
        return std::nullopt;
    reported_ = true;
    return SlowEffect{effectID_, *slowSeconds_};
}

void EffectFrameBudget::plainFrame()
{
    // Passes still under way belong to the run that ended.
    ++run_;
    record_.reset();
    slowSeconds_.reset();
    reported_ = false;
}

void EffectFrameBudget::release()
{
    for (Query& query : queries_) {
        if (query.begin != 0) {
            glDeleteQueries(1, &query.begin);
            glDeleteQueries(1, &query.end);
        }
        query = {};
    }
    open_.reset();
}

} // namespace vidmira
