// The cost of one 1080p frame through the effect pass, per shipped effect, on whatever GL
// the surfaceless EGL context gets (llvmpipe here), against the plain picture alone.
// Every iteration ends with glFinish, so the time is the frame's, not its queueing's.
#include "bench/effects/TestCard.h"
#include "display/effects/BuiltInEffects.h"
#include "display/effects/EffectGL.h"
#include "display/effects/EffectPass.h"
#include "display/effects/VideoEffectEngine.h"
#include "tests/support/EglTestContext.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace vidmira;

namespace {

constexpr QSize size1080p(1920, 1080);

struct Scene {
    std::unique_ptr<testing::EglTestContext> context;
    std::unique_ptr<VideoEffectEngine> engine;
    std::unique_ptr<EffectPass> pass;
    unsigned picture = 0;
    EffectTarget target;
};

Scene& scene()
{
    static Scene* made = [] {
        auto* s = new Scene;
        std::string error;
        s->context = testing::EglTestContext::create(&error);
        if (!s->context || !s->context->makeCurrent()) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            std::exit(1);
        }
        s->engine = VideoEffectEngine::make();
        s->pass = std::make_unique<EffectPass>();
        s->picture = bench::uploadTexture(bench::makeTestCard(size1080p));
        const bench::Drawable drawable = bench::makeDrawable(size1080p);
        s->target = EffectTarget{drawable.framebuffer, drawable.size, true};
        return s;
    }();
    return *made;
}

// What a frame costs without an effect: the picture drawn into the drawable once.
void plainPicture(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.pass->drawPlainPicture(s.picture, size1080p, s.target);
        glFinish();
    }
}

void effectFrame(benchmark::State& state, const VideoEffect& effect)
{
    Scene& s = scene();
    const std::vector<float> values = effect.resolvedValues({});
    // Compiled before the clock starts: the steady state is what a frame costs.
    if (!s.engine->program(effect)) {
        state.SkipWithError("the effect did not compile");
        return;
    }
    double now = 0;
    for (auto _ : state) {
        if (!s.pass->draw(*s.engine, effect, values, s.picture, size1080p, s.target, now)) {
            state.SkipWithError("the effect did not compile");
            break;
        }
        glFinish();
        now += 1.0 / 60;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("no effect, 1080p", plainPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
    QList<VideoEffect> shipped = allBuiltInEffects();
    shipped.append(rollingScanlinesExample());
    for (const VideoEffect& effect : shipped) {
        benchmark::RegisterBenchmark(("effect " + effect.id.toStdString() + ", 1080p").c_str(),
                                     [effect](benchmark::State& state) { effectFrame(state, effect); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
