// The cost of one 1080p frame with each shipped effect, on whatever GL the surfaceless EGL
// context gets (llvmpipe here), against the same frame without an effect: once through
// the whole renderer (upload, final pass or effect pass, read back), once for the effect
// pass alone. Every iteration waits for the GPU, so the time is the frame's, not its
// queueing's.
#include "bench/effects/TestCard.h"
#include "effects/BuiltInEffects.h"
#include "display/effects/EffectGL.h"
#include "display/effects/EffectPass.h"
#include "display/effects/VideoEffectEngine.h"
#include "display/render/VideoRenderer.h"
#include "platform/video/FourCharCode.h"
#include "tests/display/effects/GlPictures.h"
#include "tests/support/EglTestContext.h"
#include "platform/dispatch/Mutex.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <mutex>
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
        s->picture = testing::uploadPicture(bench::makeTestCard(size1080p));
        const testing::GlPictureTarget drawable = testing::makePictureTarget(size1080p);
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

class BenchContext final : public RenderContext {
public:
    explicit BenchContext(std::unique_ptr<testing::EglTestContext> context)
        : context_(std::move(context))
    {
    }
    bool makeCurrent() override { return context_->makeCurrent(); }
    void doneCurrent() override { context_->doneCurrent(); }

private:
    std::unique_ptr<testing::EglTestContext> context_;
};

class BenchSnapshots final : public RenderSnapshotSource {
public:
    double sourceFPSSnapshot() const override { return 60; }
    RenderingSettings renderingSettingsSnapshot() const override { return {}; }
    EffectSettings effectSettingsSnapshot() const override
    {
        std::lock_guard guard(lock);
        return effects;
    }
    mutable threading::Mutex lock{"EffectPassBench.lock"};
    EffectSettings effects;
};

class BenchHost final : public RenderHost {
public:
    QSize drawableSize() const override { return size1080p; }
    void drawablePublished() override {}
};

struct RendererScene {
    BenchSnapshots snapshots;
    BenchHost host;
    std::unique_ptr<VideoRenderer> renderer;
    platform::FramePtr frame;
};

RendererScene& rendererScene()
{
    static RendererScene* made = [] {
        auto* s = new RendererScene;
        std::string error;
        auto context = testing::EglTestContext::create(&error);
        if (context)
            s->renderer = VideoRenderer::create(std::make_unique<BenchContext>(std::move(context)), s->snapshots, s->host);
        if (!s->renderer) {
            std::fprintf(stderr, "no renderer: %s\n", error.c_str());
            std::exit(1);
        }
        // The test card as a BGRA frame, as a capture device delivers it.
        const QImage card = bench::makeTestCard(size1080p).convertToFormat(QImage::Format_ARGB32);
        auto frame = platform::VideoFrame::allocate(card.width(), card.height(), platform::pixelformat::bgra,
                                                    static_cast<std::size_t>(card.bytesPerLine()));
        std::memcpy(frame->mutablePlane(0), card.constBits(), static_cast<std::size_t>(card.sizeInBytes()));
        s->frame = std::move(frame);
        return s;
    }();
    return *made;
}

void rendererFrame(benchmark::State& state, const std::optional<VideoEffect>& effect)
{
    RendererScene& s = rendererScene();
    {
        std::lock_guard guard(s.snapshots.lock);
        s.snapshots.effects = EffectSettings{effect.has_value(), effect,
                                             effect ? effect->resolvedValues({}) : std::vector<float>{}};
    }
    // One frame before the clock starts, so that the effect is compiled.
    s.renderer->display(s.frame, std::nullopt);
    s.renderer->readPresentedPicture();
    for (auto _ : state) {
        s.renderer->display(s.frame, std::nullopt);
        // Reading the picture back waits for the GPU; both arms pay for it alike.
        benchmark::DoNotOptimize(s.renderer->readPresentedPicture());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QList<VideoEffect> shipped = allBuiltInEffects();
    shipped.append(rollingScanlinesExample());
    benchmark::RegisterBenchmark("renderer, no effect, 1080p", [](benchmark::State& state) { rendererFrame(state, std::nullopt); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const VideoEffect& effect : shipped) {
        benchmark::RegisterBenchmark(("renderer, effect " + effect.id.toStdString() + ", 1080p").c_str(),
                                     [effect](benchmark::State& state) { rendererFrame(state, effect); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("pass, no effect, 1080p", plainPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const VideoEffect& effect : shipped) {
        benchmark::RegisterBenchmark(("pass, effect " + effect.id.toStdString() + ", 1080p").c_str(),
                                     [effect](benchmark::State& state) { effectFrame(state, effect); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
