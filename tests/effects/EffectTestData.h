#pragma once

#include "effects/VideoEffect.h"
#include "platform/coro/MainTask.h"
#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <optional>

namespace vidmira::testing {

// A small effect with one stepped and one continuous parameter and two presets, the
// second of which leaves "amount" to its default.
inline VideoEffect sampleEffect(const QString& id = QStringLiteral("sample"), const QString& name = QStringLiteral("Sample"))
{
    VideoEffect effect;
    effect.id = id;
    effect.name = name;
    effect.description = QStringLiteral("A test effect.");
    effect.source = QStringLiteral("vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u)\n"
                                   "{\n    return texture(s, v.texCoord);\n}\n");
    effect.parameters = {{QStringLiteral("amount"), QStringLiteral("Amount"), 0, 1, 0.5, std::nullopt},
                         {QStringLiteral("count"), QStringLiteral("Count"), 100, 1000, 480, 1}};
    effect.presets = {{QStringLiteral("Strong"), {{QStringLiteral("amount"), 0.9}, {QStringLiteral("count"), 200}}},
                      {QStringLiteral("Few"), {{QStringLiteral("count"), 120}, {QStringLiteral("extra"), 7}}}};
    return effect;
}

namespace detail {
template <typename T>
platform::MainTask<> keepResult(platform::MainTask<T> task, std::optional<T>& result)
{
    result = co_await std::move(task);
}
inline platform::MainTask<> noteEnd(platform::MainTask<> task, bool& ended)
{
    co_await std::move(task);
    ended = true;
}
} // namespace detail

inline void finished(platform::MainTask<> task)
{
    bool ended = false;
    auto waiting = detail::noteEnd(std::move(task), ended);
    EXPECT_TRUE(tests::processEventsUntil([&] { return ended; }));
}

// What a main-thread operation ends with, running the event loop (at most 30 s) until it
// has; a default value and a failure when it does not end.
template <typename T>
T finished(platform::MainTask<T> task)
{
    std::optional<T> result;
    auto waiting = detail::keepResult(std::move(task), result);
    EXPECT_TRUE(tests::processEventsUntil([&] { return result.has_value(); }));
    return result.value_or(T{});
}

} // namespace vidmira::testing
