#include "display/render/VideoRenderer.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "display/effects/EffectFrameBudget.h"
#include "display/effects/EffectPass.h"
#include "display/effects/VideoEffectEngine.h"
#include "display/render/ChangeNote.h"
#include "display/render/ColorConversion.h"
#include "display/render/FrameLayout.h"
#include "display/render/FrameScheduler.h"
#include "display/render/GlResources.h"
#include "display/render/HostLink.h"
#include "display/render/OverlayLayer.h"
#include "display/render/RenderGeometry.h"
#include "display/render/RenderStatistics.h"
#include "display/render/ShaderSources.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/Clock.h"
#include "platform/dispatch/Mutex.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace vidmira {

namespace {

// GL_RGBA8's enumerant, the format of every picture the renderer makes.
constexpr int pictureFormatNumber = GL_RGBA8;

// The metrics table changes with nearly every frame; its text is drawn anew at most this
// often, which reads as live and costs a few rebuilds a second.
constexpr double metricsOverlayRebuildInterval = 0.25;

// How long the render thread waits for the GPU to finish a draw before it publishes the
// picture anyway; the window's own wait on the picture's fence still orders its read.
constexpr GLuint64 drawWaitNanoseconds = 1'000'000'000;

// The side of the squares a window overlay is cut into: a square with nothing to show is
// not blended at all.
constexpr int overlayTile = 64;

QString sizeText(int w, int h)
{
    return QString::number(w) + u'x' + QString::number(h);
}

// A draw of a new frame counts among the draws; a refresh shows the held frame again for
// the window (exposed, or its overlays changed) and counts as none.
enum class DrawKind { frame, refresh };

// Where a draw's final pass goes: one of the drawables the host takes, or the host's own
// window, which is then held for the whole pass.
struct FinalTarget {
    HostLink::Hold host;
    RenderWindow* window = nullptr;
    int slot = -1;
    GLuint framebuffer = 0;
    bool topRowFirst = true;
    // Intermediates keep the top row first; a window shows its framebuffer as GL expects.
    float clipYScale() const { return topRowFirst ? -1.0f : 1.0f; }
};

// A window overlay on the GPU: its picture, where it sits and the parts worth blending.
struct LayerTexture {
    GlTexture texture;
    qint64 imageKey = 0;
    QPoint position;
    std::vector<QRect> runs;
};

} // namespace

struct VideoRenderer::Core {
    Core(Options options, std::unique_ptr<RenderContext> context, RenderSnapshotSource& snapshots, RenderHost& host)
        : options(options)
        , context(std::move(context))
        , snapshots(snapshots)
        , hostLink(host)
        , windowed(host.renderWindow() != nullptr)
        , stats(platform::processClock().uptime())
        , lastFrameArrivalTime(stats.renderStartTime)
        , queue(std::make_unique<platform::SerialQueue>("VideoRenderer.draw.queue"))
    {
    }

    // --- Set-up and teardown (render thread) -------------------------------------------
    bool setUp();
    void releaseGl();

    // --- Intake (capture thread) -------------------------------------------------------
    void display(const platform::FramePtr& frame, const std::optional<VideoColorMetadata>& metadata);
    void countSourceDrops(double arrival);

    // --- One draw (render thread) ------------------------------------------------------
    void draw(DrawKind kind);
    // False while the window has not taken the last picture; a frame draw is then held
    // for the window's next wake.
    bool windowCanTakePicture(DrawKind kind);
    void waitUntilDrawn();
    void pictureTaken();
    // Any thread: the window needs its picture again; one refresh is queued at a time, and
    // none is drawn when a frame's draw is coming anyway.
    void requestRefresh();
    void takeOverlayLayers();
    void drawOverlayLayers(QSize drawable, float clipYScale);
    std::optional<FinalTarget> beginFinal(QSize drawable);
    void endFinal(FinalTarget& target);
    void updateMetrics(double now, const RenderingSettings& settings);
    void refreshOverlay(GlTexture& texture, bool& present, const std::optional<QImage>& image);
    const GlTexture* frameTexture(const platform::VideoFrame& frame);
    const GlTexture* convertYuv(const platform::VideoFrame& frame);
    const GlTexture* applyRenderingPipeline(const GlTexture& texture, QSize frameSize, QSize drawable,
                                            const RenderingSettings& settings);
    const GlTexture* basicPath(const GlTexture& texture, QSize drawable, int sharpening);
    bool scalePass(const GlTexture& source, const GlRenderTarget& target, const GlProgram& program);
    void sharpenPass(const GlTexture& source, const GlRenderTarget& target, int sharpening);
    // The last step of both paths: the scaled picture sharpened into its own texture.
    const GlTexture* sharpenedPicture(const GlTexture& scaled, QSize drawable, int sharpening,
                                      const char* failureMessage);
    void drawFinalFrame(const GlTexture& texture, QSize frameSize, QSize drawable, const RenderingSettings& settings,
                        bool displayP3);
    bool drawWithEffect(const GlTexture& texture, QSize frameSize, QSize drawable, const RenderingSettings& settings,
                        bool displayP3, const EffectSettings& effects, double now);
    void drawPicture(const GlTexture& texture, QSize frameSize, QSize drawable, bool displayP3, float clipYScale);
    void encodeOverlays(const RenderingSettings& settings, QSize drawable, float clipYScale);
    void clearDrawable(QSize drawable);

    Options options;
    std::unique_ptr<RenderContext> context;
    RenderSnapshotSource& snapshots;
    HostLink hostLink;
    // The host shows the pictures on a window of its own, drawn into here.
    const bool windowed;
    // Set by shutdown() on the main thread, read on any. After a timed-out shutdown a draw
    // may still hold the render thread, so from then on nothing is asked of it.
    std::atomic<bool> shutDown{false};

    FrameScheduler scheduler;

    // Source drops and the refresh rate (renderStateLock in the design).
    // This and the frame lock are taken by the intake under the view controller's frame-sink lock,
    // and, with the layers' lock, while the render thread draws a picture.
    threading::Mutex stateLock{"VideoRenderer.stateLock", "ViewController.frameSinkLock HostLink.lock VideoWindow.pictureLock"};
    std::int64_t sourceDroppedFrameCount = 0;
    DrawStatistics stats; // render thread only
    double lastFrameArrivalTime;
    double cachedDisplayRefreshRate = 60.0;

    // The newest frame (pixelBufferLock in the design).
    threading::Mutex frameLock{"VideoRenderer.frameLock", "ViewController.frameSinkLock HostLink.lock VideoWindow.pictureLock"};
    platform::FramePtr latestFrame;
    std::optional<VideoColorMetadata> latestColorMetadata;

    // A draw was held back because the window had not taken the last picture; the window's
    // wake draws it. Any thread.
    std::atomic<bool> drawHeldBack{false};
    std::atomic<bool> refreshQueued{false};

    // What the window lays over the video, newest first taken by the next draw.
    threading::Mutex layersLock{"VideoRenderer.layersLock", "HostLink.lock VideoWindow.pictureLock"};
    std::vector<OverlayLayer> pendingLayers;
    bool layersChanged = false;

    // Render thread only.
    bool isDrawing = false;
    double lastConsoleFPSLog = 0;
    double lastMetricsOverlayBuild = -1e9;
    GlNearestSampler nearestSampler;
    QString deviceName;
    GlProgram passthroughProgram;
    GlProgram plainProgram;
    GlProgram yuvProgram;
    GlProgram sharpenProgram;
    GlProgram upscaleProgram;
    GlQuadBuffer quad;
    GlTexture bgraTexture;
    GlTexture lumaTexture;
    GlTexture chromaTexture;
    GlRenderTarget yuvTarget;
    GlRenderTarget upscaleTarget;
    GlRenderTarget fullWindowTarget;
    GlRenderTarget sharpenedTarget;
    GlTexture metricsOverlayTexture;
    bool metricsOverlayPresent = false;
    GlTexture consoleOverlayTexture;
    bool consoleOverlayPresent = false;
    ChangeNote frameLayoutNote;
    ChangeNote yuvNote;
    ChangeNote upscaleFallbackNote;
    ChangeNote targetFailureNote;
    std::vector<LayerTexture> layerTextures;

    DrawableChain drawables;
    bool glReady = false;

    // The user's shader effect: none when the engine cannot be made (every draw is then
    // plain). Made at set-up, so the main thread may read the engine's errors after it.
    std::unique_ptr<VideoEffectEngine> effectEngine;
    std::unique_ptr<EffectPass> effectPass;
    EffectFrameBudget effectBudget;

    // Declared last: destroyed first, after its work ran out.
    std::unique_ptr<platform::SerialQueue> queue;
};

// --- Set-up -------------------------------------------------------------------------------

bool VideoRenderer::Core::setUp()
{
    if (!context || !context->makeCurrent()) {
        Console::log("❌ OpenGL is not supported on this system.");
        return false;
    }
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33 || !quad.create()) {
        Console::log("❌ OpenGL is not supported on this system.");
        return false;
    }
    glReady = true;
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
        deviceName = QString::fromUtf8(name);

    auto passthrough = GlProgram::build(shaders::quadVertex, shaders::passthroughFragment);
    if (auto* error = std::get_if<QString>(&passthrough)) {
        Console::log(QStringLiteral("❌ Failed to create pipeline state: ") + *error);
        return false;
    }
    passthroughProgram = std::get<GlProgram>(std::move(passthrough));
    auto plain = GlProgram::build(shaders::quadVertex, shaders::plainFragment);
    if (auto* error = std::get_if<QString>(&plain)) {
        Console::log(QStringLiteral("❌ Failed to create pipeline state: ") + *error);
        return false;
    }
    plainProgram = std::get<GlProgram>(std::move(plain));
    if (!nearestSampler.create()) {
        Console::log("❌ Failed to create GL sampler state.");
        return false;
    }
    auto yuv = GlProgram::build(shaders::quadVertex, shaders::yuvToRgbFragment);
    if (std::holds_alternative<QString>(yuv)) {
        Console::log("❌ Failed to create YUV pipeline state.");
        return false;
    }
    yuvProgram = std::get<GlProgram>(std::move(yuv));
    auto sharpen = GlProgram::build(shaders::quadVertex, shaders::sharpenFragment);
    if (std::holds_alternative<QString>(sharpen)) {
        Console::log("❌ Failed to create sharpen pipeline state.");
        return false;
    }
    sharpenProgram = std::get<GlProgram>(std::move(sharpen));
    // Without the upscaler the basic path draws instead; that is no reason to fail.
    auto upscale = GlProgram::build(shaders::quadVertex, shaders::upscaleFragment);
    if (auto* error = std::get_if<QString>(&upscale))
        Console::log(QStringLiteral("❌ Failed to create upscaler pipeline state: ") + *error);
    else
        upscaleProgram = std::get<GlProgram>(std::move(upscale));

    passthroughProgram.use();
    glUniform1i(passthroughProgram.uniform("picture"), 0);
    glUniformMatrix3fv(passthroughProgram.uniform("p3ToSrgb"), 1, GL_TRUE, &displayP3ToSrgbLinear[0][0]);
    plainProgram.use();
    glUniform1i(plainProgram.uniform("picture"), 0);
    yuvProgram.use();
    glUniform1i(yuvProgram.uniform("lumaPlane"), 0);
    glUniform1i(yuvProgram.uniform("chromaPlane"), 1);
    sharpenProgram.use();
    glUniform1i(sharpenProgram.uniform("picture"), 0);
    if (upscaleProgram.id() != 0) {
        upscaleProgram.use();
        glUniform1i(upscaleProgram.uniform("picture"), 0);
    }
    glUseProgram(0);
    effectEngine = VideoEffectEngine::make();
    if (effectEngine)
        effectPass = std::make_unique<EffectPass>();
    stats = DrawStatistics(platform::processClock().uptime());
    return true;
}

void VideoRenderer::Core::releaseGl()
{
    if (glReady) {
        glFinish();
        nearestSampler.reset();
        drawables.release();
        for (auto* target : {&yuvTarget, &upscaleTarget, &fullWindowTarget, &sharpenedTarget})
            target->reset();
        for (auto* texture : {&bgraTexture, &lumaTexture, &chromaTexture, &metricsOverlayTexture, &consoleOverlayTexture})
            texture->reset();
        for (auto* program : {&passthroughProgram, &plainProgram, &yuvProgram, &sharpenProgram, &upscaleProgram})
            program->reset();
        effectPass.reset();
        effectBudget.release();
        effectEngine.reset();
        quad.reset();
        glReady = false;
    }
    if (context)
        context->doneCurrent();
}

// --- Intake -------------------------------------------------------------------------------

void VideoRenderer::Core::countSourceDrops(double arrival)
{
    std::lock_guard guard(stateLock);
    const auto drops = sourceDropsForGap(arrival - lastFrameArrivalTime, snapshots.sourceFPSSnapshot());
    sourceDroppedFrameCount += drops;
    lastFrameArrivalTime = arrival;
}

void VideoRenderer::Core::display(const platform::FramePtr& frame, const std::optional<VideoColorMetadata>& metadata)
{
    if (!frame || !scheduler.accepting())
        return;
    countSourceDrops(platform::processClock().uptime());
    {
        std::lock_guard guard(frameLock);
        latestFrame = frame;
        latestColorMetadata = metadata;
    }
    if (scheduler.frameStored().postDrain) {
        queue->async([this] { scheduler.drain([this] { draw(DrawKind::frame); }); });
    }
}

// --- One draw -----------------------------------------------------------------------------

bool VideoRenderer::Core::windowCanTakePicture(DrawKind kind)
{
    const auto canTake = [this] {
        const auto held = hostLink.hold();
        return held && held->canTakePicture();
    };
    if (canTake())
        return true;
    // A refresh needs no keeping: the window asks for one again when it can show it.
    if (kind == DrawKind::refresh)
        return false;
    drawHeldBack.store(true);
    // The window may have taken the picture between the two looks; whoever clears the flag
    // draws, so that the newest frame is never left behind.
    return canTake() && drawHeldBack.exchange(false);
}

void VideoRenderer::Core::pictureTaken()
{
    const bool held = drawHeldBack.exchange(false);
    if (!hostLink.attached())
        return;
    if (held) {
        queue->async([this] {
            if (!scheduler.isStopped())
                draw(DrawKind::frame);
        });
    } else if (windowed) {
        // An exposed window shows what it held only once it is drawn again.
        requestRefresh();
    }
}

void VideoRenderer::Core::requestRefresh()
{
    if (!hostLink.attached() || refreshQueued.exchange(true))
        return;
    queue->async([this] {
        refreshQueued.store(false);
        if (scheduler.isStopped() || scheduler.drainScheduled())
            return;
        draw(DrawKind::refresh);
    });
}

void VideoRenderer::Core::waitUntilDrawn()
{
    // At most one draw on the GPU at a time: a GPU slower than the source makes the render
    // thread wait here, on its own work, instead of queueing frame after frame; and the
    // window is handed only finished pictures, so its thread never waits for the GPU.
    GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (done == nullptr)
        return;
    glClientWaitSync(done, GL_SYNC_FLUSH_COMMANDS_BIT, drawWaitNanoseconds);
    glDeleteSync(done);
}

void VideoRenderer::Core::draw(DrawKind kind)
{
    if (isDrawing || !glReady)
        return;
    if (!hostLink.attached() || !windowCanTakePicture(kind))
        return;
    isDrawing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{isDrawing};

    const double now = platform::processClock().uptime();
    if (kind == DrawKind::frame)
        stats.recordDraw(now, snapshots.sourceFPSSnapshot());
    const RenderingSettings settings = snapshots.renderingSettingsSnapshot();
    const EffectSettings effects = snapshots.effectSettingsSnapshot();
    // A draw that was held up past shutdown goes no further.
    if (!hostLink.attached())
        return;
    updateMetrics(now, settings);
    takeOverlayLayers();

    platform::FramePtr frame;
    std::optional<VideoColorMetadata> metadata;
    {
        std::lock_guard guard(frameLock);
        frame = latestFrame;
        metadata = latestColorMetadata;
    }
    QSize drawable;
    {
        // Cut after a timed-out shutdown: the host may be gone.
        const auto held = hostLink.hold();
        if (!held)
            return;
        drawable = held->drawableSize();
    }
    if (!frame) {
        clearDrawable(drawable);
        return;
    }
    if (auto problem = frameLayoutProblem(*frame)) {
        // Uploading it would read past the frame's buffer: nothing is drawn.
        if (frameLayoutNote.changed(*problem))
            Console::log(*problem);
        return;
    }
    frameLayoutNote.clear();
    const GlTexture* texture = frameTexture(*frame);
    if (texture == nullptr) {
        clearDrawable(drawable);
        return;
    }
    if (auto problem = textureDimensionsProblem(texture->size().width(), texture->size().height())) {
        Console::log(*problem);
        clearDrawable(drawable);
        return;
    }
    const QSize frameSize(frame->width(), frame->height());
    const GlTexture* shown = applyRenderingPipeline(*texture, frameSize, drawable, settings);
    if (shown == nullptr)
        return;
    const bool displayP3 = metadata && metadata->outputSpace == VideoColorMetadata::OutputSpace::displayP3;
    if (effects.enabled && effects.effect && effectEngine
        && drawWithEffect(*shown, frameSize, drawable, settings, displayP3, effects, now))
        return;
    // A plain frame ends the effect's run: switched on again, its time starts at 0.
    if (effectPass)
        effectPass->plainFrame();
    effectBudget.plainFrame();
    drawFinalFrame(*shown, frameSize, drawable, settings, displayP3);
}

void VideoRenderer::Core::takeOverlayLayers()
{
    std::vector<OverlayLayer> layers;
    {
        std::lock_guard guard(layersLock);
        if (!layersChanged)
            return;
        layersChanged = false;
        layers = std::move(pendingLayers);
        pendingLayers.clear();
    }
    layerTextures.resize(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LayerTexture& layer = layerTextures[i];
        layer.position = layers[i].position;
        const QImage& image = layers[i].image;
        if (image.isNull()) {
            layer.runs.clear();
            layer.imageKey = 0;
            continue;
        }
        // An unchanged picture that only moved keeps its texture.
        if (layer.imageKey == image.cacheKey() && layer.texture.valid())
            continue;
        const QImage premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied
            ? image
            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        layer.runs = visibleTileRuns(premultiplied, overlayTile);
        layer.imageKey = image.cacheKey();
        if (layer.runs.empty())
            continue;
        // ARGB32 lies in memory as B, G, R, A on this platform's byte order, kept as it is
        // (an unsized format), as the frame's are.
        if (!layer.texture.ensure(premultiplied.size(), GL_RGBA, GL_BGRA)) {
            layer.runs.clear();
            continue;
        }
        layer.texture.upload(premultiplied.constBits(), GL_BGRA, static_cast<int>(premultiplied.bytesPerLine() / 4),
                             4);
    }
}

void VideoRenderer::Core::drawOverlayLayers(QSize drawable, float clipYScale)
{
    if (layerTextures.empty() || drawable.width() < 1 || drawable.height() < 1)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    plainProgram.use();
    glUniform1f(plainProgram.uniform("clipYScale"), clipYScale);
    glActiveTexture(GL_TEXTURE0);
    // One texel per window pixel.
    nearestSampler.bind(true);
    std::vector<Quad> quads;
    for (const LayerTexture& layer : layerTextures) {
        if (layer.runs.empty() || !layer.texture.valid())
            continue;
        const QSize size = layer.texture.size();
        quads.clear();
        for (const QRect& run : layer.runs)
            quads.push_back(pixelQuad({layer.position.x() + run.x(), layer.position.y() + run.y(), run.width(),
                                       run.height()},
                                      drawable.width(), drawable.height(),
                                      {run.x(), run.y(), run.width(), run.height()}, size.width(), size.height()));
        glBindTexture(GL_TEXTURE_2D, layer.texture.id());
        quad.draw(quads);
    }
    nearestSampler.bind(false);
    glDisable(GL_BLEND);
}

std::optional<FinalTarget> VideoRenderer::Core::beginFinal(QSize drawable)
{
    FinalTarget target;
    if (windowed) {
        target.host = hostLink.hold();
        if (!target.host)
            return std::nullopt;
        target.window = target.host->renderWindow();
        if (target.window == nullptr || !target.window->beginPicture(*context))
            return std::nullopt;
        target.framebuffer = target.window->framebuffer();
        target.topRowFirst = target.window->topRowFirst();
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, drawable.width(), drawable.height());
        return target;
    }
    const auto slot = drawables.beginFrame(drawable);
    if (!slot)
        return std::nullopt;
    target.slot = *slot;
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    target.framebuffer = static_cast<GLuint>(framebuffer);
    return target;
}

void VideoRenderer::Core::endFinal(FinalTarget& target)
{
    waitUntilDrawn();
    if (target.window != nullptr) {
        target.window->endPicture(*context);
        target.host->drawablePublished();
        target.host = {};
        return;
    }
    drawables.publish(target.slot);
    if (const auto held = hostLink.hold())
        held->drawablePublished();
}

void VideoRenderer::Core::refreshOverlay(GlTexture& texture, bool& present, const std::optional<QImage>& image)
{
    present = false;
    if (!image || image->isNull())
        return;
    // Straight alpha: blended as source alpha over one minus source alpha, so the text's
    // antialiased edges keep their colour instead of darkening.
    const QImage straight = image->convertToFormat(QImage::Format_RGBA8888);
    if (!texture.ensure(straight.size(), GL_RGBA8, GL_RGBA))
        return;
    texture.upload(straight.constBits(), GL_RGBA, static_cast<int>(straight.bytesPerLine() / 4), 4);
    present = true;
}

void VideoRenderer::Core::updateMetrics(double now, const RenderingSettings& settings)
{
    double refreshRate = 0;
    std::int64_t sourceDrops = 0;
    {
        std::lock_guard guard(stateLock);
        refreshRate = cachedDisplayRefreshRate;
        sourceDrops = sourceDroppedFrameCount;
    }
    if (refreshRate > 0)
        Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Display Refresh Rate"), refreshRateText(refreshRate), false);
    Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Render FPS"), renderFPSText(stats.smoothedFPS), true);
    Metrics::set(QStringLiteral("❌"), QStringLiteral("Dropped Frames"),
                 droppedFramesText(sourceDrops, stats.droppedFramesRender), true);
    Metrics::set(QStringLiteral("🖥️"), QStringLiteral("GPU Device"), deviceName, false);

    if (settings.metricsOverlayEnabled) {
        if (!metricsOverlayPresent
            || (now - lastMetricsOverlayBuild >= metricsOverlayRebuildInterval && Metrics::isDirty())) {
            refreshOverlay(metricsOverlayTexture, metricsOverlayPresent, Metrics::makeImage());
            lastMetricsOverlayBuild = now;
        }
    } else {
        if (fpsLogDue(now, lastConsoleFPSLog, settings)) {
            Console::log(fpsLogLine(stats.smoothedFPS, sourceDrops, stats.droppedFramesRender));
            lastConsoleFPSLog = now;
        }
        metricsOverlayPresent = false;
        metricsOverlayTexture.reset();
    }
    if (settings.consoleOverlayEnabled) {
        if (!consoleOverlayPresent || Console::isDirty())
            refreshOverlay(consoleOverlayTexture, consoleOverlayPresent, Console::makeImage());
    } else {
        consoleOverlayPresent = false;
        consoleOverlayTexture.reset();
    }
}

const GlTexture* VideoRenderer::Core::frameTexture(const platform::VideoFrame& frame)
{
    const int w = frame.width();
    const int h = frame.height();
    if (frameUploadKind(frame.pixelFormat(), frame.planeCount()) == FrameUploadKind::bgra) {
        yuvNote.clear();
        // Unsized, so that the driver may keep the frame's own byte order: a software GL then
        // copies the rows as they are instead of swapping every pixel's channels.
        if (!bgraTexture.ensure(QSize(w, h), GL_RGBA, GL_BGRA)) {
            Console::log("❌ Failed to create single plane texture");
            return nullptr;
        }
        const auto stride = frame.stride(0);
        if (stride % 4 == 0) {
            bgraTexture.upload(frame.plane(0), GL_BGRA, static_cast<int>(stride / 4), 4);
        } else {
            glBindTexture(GL_TEXTURE_2D, bgraTexture.id());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            for (int row = 0; row < h; ++row)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, w, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                                frame.plane(0) + stride * static_cast<std::size_t>(row));
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
        return &bgraTexture;
    }
    return convertYuv(frame);
}

const GlTexture* VideoRenderer::Core::convertYuv(const platform::VideoFrame& frame)
{
    const int w = frame.width();
    const int h = frame.height();
    // These lines describe the frame format, not the frame: logged once per change of
    // format or size, so that a stream of such frames does not flush the log.
    const QString key = QString::number(frame.pixelFormat()) + u'/' + sizeText(w, h) + u'/'
        + QString::number(frame.planeCount());
    const bool note = yuvNote.changed(key);
    auto log = [note](const QString& line) {
        if (note)
            Console::log(line);
    };
    log(QStringLiteral("❌ Failed to create single plane texture"));
    log(QStringLiteral("❌ BGRA path failed or returned unsupported format. Falling back to YUV → RGB."));
    const bool biPlanar = frameUploadKind(frame.pixelFormat(), frame.planeCount()) == FrameUploadKind::biPlanarYuv;
    if (!biPlanar || !lumaTexture.ensure(QSize(w, h), GL_R8, GL_RED)) {
        log(biPlanar ? QStringLiteral("❌ Failed to create Y texture") : QStringLiteral("❌ Failed to create UV texture"));
        return nullptr;
    }
    const QSize chroma(chromaWidth(w), chromaHeight(h));
    if (chroma.width() < 1 || chroma.height() < 1 || !chromaTexture.ensure(chroma, GL_RG8, GL_RG)) {
        log(QStringLiteral("❌ Failed to create UV texture"));
        return nullptr;
    }
    lumaTexture.upload(frame.plane(0), GL_RED, static_cast<int>(frame.stride(0)), 1);
    if (frame.stride(1) % 2 == 0) {
        chromaTexture.upload(frame.plane(1), GL_RG, static_cast<int>(frame.stride(1) / 2), 2);
    } else {
        glBindTexture(GL_TEXTURE_2D, chromaTexture.id());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int row = 0; row < chroma.height(); ++row)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, chroma.width(), 1, GL_RG, GL_UNSIGNED_BYTE,
                            frame.plane(1) + frame.stride(1) * static_cast<std::size_t>(row));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    log(QStringLiteral("✅ Created YUV textures - Y: ") + sizeText(w, h) + QStringLiteral(", UV: ")
        + sizeText(chroma.width(), chroma.height()));
    if (!yuvTarget.ensure(QSize(w, h))) {
        log(QStringLiteral("❌ Failed to create RGB output texture"));
        return nullptr;
    }
    yuvTarget.bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    yuvProgram.use();
    glUniform1f(yuvProgram.uniform("clipYScale"), -1.0f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, chromaTexture.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, lumaTexture.id());
    quad.draw(fullScreenQuad());
    log(QStringLiteral("✅ YUV to RGB conversion completed: ") + sizeText(w, h) + QStringLiteral(", format: ")
        + QString::number(pictureFormatNumber));
    return &yuvTarget.texture();
}

bool VideoRenderer::Core::scalePass(const GlTexture& source, const GlRenderTarget& target, const GlProgram& program)
{
    target.bind();
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    program.use();
    glUniform1f(program.uniform("clipYScale"), -1.0f);
    if (&program == &passthroughProgram)
        glUniform1i(program.uniform("convertDisplayP3"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.id());
    quad.draw(fullScreenQuad());
    return glGetError() == GL_NO_ERROR;
}

void VideoRenderer::Core::sharpenPass(const GlTexture& source, const GlRenderTarget& target, int sharpening)
{
    target.bind();
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    sharpenProgram.use();
    glUniform1f(sharpenProgram.uniform("clipYScale"), -1.0f);
    glUniform2f(sharpenProgram.uniform("texelSize"), 1.0f / static_cast<float>(target.size().width()),
                1.0f / static_cast<float>(target.size().height()));
    glUniform1f(sharpenProgram.uniform("strength"), static_cast<float>(sharpening));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.id());
    quad.draw(fullScreenQuad());
}

const GlTexture* VideoRenderer::Core::basicPath(const GlTexture& texture, QSize drawable, int sharpening)
{
    if (sharpening < 1)
        return &texture;
    if (!fullWindowTarget.ensure(drawable)) {
        Console::log("❌ Failed to create full-window intermediate texture (basic path)");
        clearDrawable(drawable);
        return nullptr;
    }
    scalePass(texture, fullWindowTarget, passthroughProgram);
    return sharpenedPicture(fullWindowTarget.texture(), drawable, sharpening,
                            "❌ Failed to create sharpened output texture (basic path)");
}

const GlTexture* VideoRenderer::Core::sharpenedPicture(const GlTexture& scaled, QSize drawable, int sharpening,
                                                       const char* failureMessage)
{
    if (!sharpenedTarget.ensure(drawable)) {
        Console::log(failureMessage);
        clearDrawable(drawable);
        return nullptr;
    }
    sharpenPass(scaled, sharpenedTarget, sharpening);
    return &sharpenedTarget.texture();
}

const GlTexture* VideoRenderer::Core::applyRenderingPipeline(const GlTexture& texture, QSize frameSize, QSize drawable,
                                                             const RenderingSettings& settings)
{
    const auto path = choosePicturePath(settings, frameSize.width(), frameSize.height(), drawable.width(),
                                        drawable.height());
    if (!path)
        return nullptr;
    const int sharpening = effectiveSharpening(settings.sharpeningStrength);
    if (*path == PicturePath::frameAsIs || *path == PicturePath::basicSharpen)
        return basicPath(texture, drawable, sharpening);

    // The upscaler: when it cannot run, this same draw takes the basic path rather than
    // showing black.
    const bool upscaled = upscaleProgram.id() != 0 && upscaleTarget.ensure(drawable)
        && scalePass(texture, upscaleTarget, upscaleProgram);
    if (!upscaled) {
        const QString key = sizeText(frameSize.width(), frameSize.height()) + u'>'
            + sizeText(drawable.width(), drawable.height());
        if (upscaleFallbackNote.changed(key))
            Console::log(QStringLiteral("⚠️ Enhanced upscaling unavailable for ") + key
                         + QStringLiteral("; drawing with basic scaling."));
        return basicPath(texture, drawable, sharpening);
    }
    upscaleFallbackNote.clear();
    if (sharpening < 1)
        return &upscaleTarget.texture();
    return sharpenedPicture(upscaleTarget.texture(), drawable, sharpening,
                            "❌ Failed to create sharpened output texture");
}

// The effect runs over the picture as the final pass would show it, then the overlays go
// on top. False, with nothing drawn, when the effect has no program (it failed to compile);
// the caller then draws the plain frame.
bool VideoRenderer::Core::drawWithEffect(const GlTexture& texture, QSize frameSize, QSize drawable,
                                         const RenderingSettings& settings, bool displayP3,
                                         const EffectSettings& effects, double now)
{
    if (frameSize.width() < 1 || frameSize.height() < 1 || drawable.width() < 1 || drawable.height() < 1)
        return false;
    // Checked before a target is taken, so that a failing effect leaves no trace.
    if (!effectEngine->program(*effects.effect))
        return false;
    auto final = beginFinal(drawable);
    if (!final)
        return false;
    const EffectTarget target{final->framebuffer, drawable, final->topRowFirst};
    effectBudget.passBegins(*effects.effect);
    const bool drawn = effectPass->draw(*effectEngine, *effects.effect, effects.parameters, texture.id(), frameSize,
                                        target, now, [&](QSize viewport) {
                                            // Into the effect's own picture, which it samples again.
                                            drawPicture(texture, frameSize, viewport, displayP3, -1.0f);
                                        });
    effectBudget.passEnds();
    if (const auto slow = effectBudget.slowEffect())
        snapshots.effectPassTooSlow(slow->effectID, slow->seconds);
    if (!drawn) {
        // The screen texture could not be made: this picture is the plain one.
        effectPass->plainFrame();
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, drawable.width(), drawable.height());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawPicture(texture, frameSize, drawable, displayP3, final->clipYScale());
    }
    encodeOverlays(settings, drawable, final->clipYScale());
    drawOverlayLayers(drawable, final->clipYScale());
    endFinal(*final);
    return true;
}

void VideoRenderer::Core::drawPicture(const GlTexture& texture, QSize frameSize, QSize drawable, bool displayP3,
                                      float clipYScale)
{
    glDisable(GL_BLEND);
    const GlProgram& program = displayP3 ? passthroughProgram : plainProgram;
    program.use();
    glUniform1f(program.uniform("clipYScale"), clipYScale);
    if (displayP3)
        glUniform1i(program.uniform("convertDisplayP3"), 1);
    if (texture.size().width() >= 1 && texture.size().height() >= 1) {
        // The aspect ratio comes from the frame: the texture may already be stretched.
        const auto fit = aspectFit(frameSize.width(), frameSize.height(), drawable.width(), drawable.height());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture.id());
        nearestSampler.bind(texture.size() == drawable && fit.sx == 1.0f && fit.sy == 1.0f);
        quad.draw(scaledQuad(fit.sx, fit.sy));
        nearestSampler.bind(false);
    }
}

void VideoRenderer::Core::drawFinalFrame(const GlTexture& texture, QSize frameSize, QSize drawable,
                                         const RenderingSettings& settings, bool displayP3)
{
    if (frameSize.width() < 1 || frameSize.height() < 1 || drawable.width() < 1 || drawable.height() < 1)
        return;
    auto final = beginFinal(drawable);
    if (!final)
        return;
    // A picture that covers the whole target needs no clear beneath it: on a software GL
    // that clear is a full-screen pass of its own.
    const auto fit = aspectFit(frameSize.width(), frameSize.height(), drawable.width(), drawable.height());
    if (fit.sx < 1.0f || fit.sy < 1.0f) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    drawPicture(texture, frameSize, drawable, displayP3, final->clipYScale());
    encodeOverlays(settings, drawable, final->clipYScale());
    drawOverlayLayers(drawable, final->clipYScale());
    endFinal(*final);
}

void VideoRenderer::Core::encodeOverlays(const RenderingSettings& settings, QSize drawable, float clipYScale)
{
    const bool metrics = settings.metricsOverlayEnabled && metricsOverlayPresent;
    const bool console = settings.consoleOverlayEnabled && consoleOverlayPresent;
    if (!metrics && !console)
        return;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The plain program: the overlays' text is sRGB already, and the colour program's
    // branch costs every one of their pixels on a software GL.
    plainProgram.use();
    glUniform1f(plainProgram.uniform("clipYScale"), clipYScale);
    glActiveTexture(GL_TEXTURE0);
    const int dw = drawable.width();
    const int dh = drawable.height();
    // One texel per pixel.
    nearestSampler.bind(true);
    if (metrics) {
        glBindTexture(GL_TEXTURE_2D, metricsOverlayTexture.id());
        quad.draw(metricsOverlayQuad(metricsOverlayTexture.size().width(), metricsOverlayTexture.size().height(), dw, dh));
    }
    if (console) {
        glBindTexture(GL_TEXTURE_2D, consoleOverlayTexture.id());
        quad.draw(consoleOverlayQuad(consoleOverlayTexture.size().width(), consoleOverlayTexture.size().height(), dw, dh));
    }
    nearestSampler.bind(false);
    glDisable(GL_BLEND);
}

void VideoRenderer::Core::clearDrawable(QSize drawable)
{
    if (drawable.width() < 1 || drawable.height() < 1)
        return;
    auto final = beginFinal(drawable);
    if (!final)
        return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The window's own controls and messages show over no picture too.
    drawOverlayLayers(drawable, final->clipYScale());
    endFinal(*final);
}

// --- The facade ---------------------------------------------------------------------------

VideoRenderer::VideoRenderer(std::shared_ptr<Core> core)
    : core_(std::move(core))
{
}

std::unique_ptr<VideoRenderer> VideoRenderer::create(std::unique_ptr<RenderContext> context,
                                                     RenderSnapshotSource& snapshots, RenderHost& host, Options options)
{
    auto core = std::make_shared<Core>(options, std::move(context), snapshots, host);
    if (core->context)
        core->context->attachToThread(core->queue->sync([] { return QThread::currentThread(); }));
    const bool ready = core->queue->sync([&core] {
        if (core->setUp())
            return true;
        core->releaseGl();
        return false;
    });
    if (!ready)
        return nullptr;
    host.setPictureTakenHandler([weak = std::weak_ptr<Core>(core)] {
        if (auto held = weak.lock())
            held->pictureTaken();
    });
    return std::unique_ptr<VideoRenderer>(new VideoRenderer(std::move(core)));
}

VideoRenderer::~VideoRenderer()
{
    shutdown();
    if (abandoned_)
        return;
    core_->queue->sync([core = core_.get()] { core->releaseGl(); });
}

void VideoRenderer::display(const platform::FramePtr& frame, const std::optional<VideoColorMetadata>& colorMetadata)
{
    core_->display(frame, colorMetadata);
}

void VideoRenderer::redrawCurrentFrame()
{
    if (core_->shutDown || core_->scheduler.isStopped())
        return;
    core_->queue->async([core = core_.get()] {
        bool held = false;
        {
            std::lock_guard guard(core->frameLock);
            held = core->latestFrame != nullptr;
        }
        if (held)
            core->draw(DrawKind::frame);
    });
}

void VideoRenderer::setOverlayLayers(std::vector<OverlayLayer> layers)
{
    if (core_->shutDown)
        return;
    {
        std::lock_guard guard(core_->layersLock);
        core_->pendingLayers = std::move(layers);
        core_->layersChanged = true;
    }
    core_->requestRefresh();
}

void VideoRenderer::pauseRendering()
{
    core_->scheduler.pause();
}

void VideoRenderer::resumeRendering()
{
    core_->scheduler.resume();
}

void VideoRenderer::shutdown()
{
    if (core_->shutDown.exchange(true))
        return;
    core_->scheduler.stop();
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(core_->options.shutdownTimeoutSeconds));
    // First the host: once cut, nothing on the render thread reaches it, however long a
    // draw is stuck elsewhere. Only a call into the host itself that does not end keeps it.
    const bool hostCut = core_->hostLink.cut(deadline);
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    core_->queue->async([core = core_.get(), done] {
        if (core->glReady) {
            glFinish();
            // Off the host's window, which may go once shutdown has returned.
            if (core->windowed)
                core->context->makeCurrent();
            for (auto* target : {&core->yuvTarget, &core->upscaleTarget, &core->fullWindowTarget, &core->sharpenedTarget})
                target->reset();
            if (core->effectPass)
                core->effectPass->releaseScreenTexture();
        }
        {
            std::lock_guard guard(core->frameLock);
            core->latestFrame.reset();
            core->latestColorMetadata.reset();
        }
        done->set_value();
    });
    if (!hostCut || finished.wait_until(deadline) != std::future_status::ready) {
        Console::log(QStringLiteral("⚠️ Renderer shutdown gave up waiting for a draw after ")
                     + QString::number(core_->options.shutdownTimeoutSeconds) + QStringLiteral(" s; termination goes on."));
        // The stuck draw still uses the renderer's state and thread: both are left to the
        // ending process rather than freed under it. The facade keeps its reference, so that
        // later calls find the renderer shut down instead of gone.
        static auto* abandoned = new std::vector<std::shared_ptr<Core>>;
        abandoned->push_back(core_);
        abandoned_ = true;
        // The stuck draw may hold the host's window as its context's surface.
        hostStillInUse_ = !hostCut || core_->windowed;
    }
}

void VideoRenderer::setDisplayRefreshRate(double hertz)
{
    if (core_->shutDown)
        return;
    std::lock_guard guard(core_->stateLock);
    core_->cachedDisplayRefreshRate = hertz;
}

DrawableChain& VideoRenderer::drawables()
{
    return core_->drawables;
}

void VideoRenderer::waitUntilIdle()
{
    if (!abandoned_) {
        core_->queue->sync([] {});
        return;
    }
    // The stuck draw may never end: no longer than shutdown waited for it.
    auto idle = std::make_shared<std::promise<void>>();
    auto reached = idle->get_future();
    core_->queue->async([idle] { idle->set_value(); });
    reached.wait_for(std::chrono::duration<double>(core_->options.shutdownTimeoutSeconds));
}

std::optional<QImage> VideoRenderer::readPresentedPicture()
{
    if (abandoned_)
        return std::nullopt;
    return core_->queue->sync([core = core_.get()]() -> std::optional<QImage> {
        const auto slot = core->drawables.latestSlot();
        if (!slot || !core->glReady)
            return std::nullopt;
        const auto& target = core->drawables.target(*slot);
        QImage image(target.size(), QImage::Format_RGBA8888);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture().id(), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
        // The drawables hold the top row first, so the first row read is the top one.
        glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return image;
    });
}

std::optional<QString> VideoRenderer::effectCompileError(const QString& effectID) const
{
    if (core_->shutDown || !core_->effectEngine)
        return std::nullopt;
    return core_->effectEngine->compileError(effectID);
}

QString VideoRenderer::deviceName() const
{
    return core_->deviceName;
}

} // namespace vidmira
