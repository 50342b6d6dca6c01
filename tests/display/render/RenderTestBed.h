#pragma once

#include "display/render/VideoRenderer.h"
#include "tests/support/EglTestContext.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vidmira::testing {

// The renderer's context in tests: an EGL surfaceless one.
class EglRenderContext final : public RenderContext {
public:
    explicit EglRenderContext(std::unique_ptr<EglTestContext> context)
        : context_(std::move(context))
    {
    }
    bool makeCurrent() override { return context_->makeCurrent(); }
    void doneCurrent() override { context_->doneCurrent(); }

private:
    std::unique_ptr<EglTestContext> context_;
};

class FakeSnapshots final : public RenderSnapshotSource {
public:
    double sourceFPSSnapshot() const override { return fps.load(); }
    RenderingSettings renderingSettingsSnapshot() const override
    {
        std::lock_guard guard(lock);
        return settings;
    }
    void set(const RenderingSettings& value)
    {
        std::lock_guard guard(lock);
        settings = value;
    }
    EffectSettings effectSettingsSnapshot() const override
    {
        std::lock_guard guard(lock);
        return effects;
    }
    void setEffects(const EffectSettings& value)
    {
        std::lock_guard guard(lock);
        effects = value;
    }
    void effectPassTooSlow(const QString& effectID, double seconds) override
    {
        std::lock_guard guard(lock);
        tooSlow.emplace_back(effectID, seconds);
    }
    std::vector<std::pair<QString, double>> tooSlowReports() const
    {
        std::lock_guard guard(lock);
        return tooSlow;
    }

    std::atomic<double> fps{60.0};
    mutable std::mutex lock;
    RenderingSettings settings;
    EffectSettings effects;
    std::vector<std::pair<QString, double>> tooSlow;
};

class FakeHost final : public RenderHost {
public:
    QSize drawableSize() const override
    {
        std::lock_guard guard(lock);
        return size;
    }
    void drawablePublished() override
    {
        ++published;
        if (holdsPictures)
            waiting = true;
    }
    bool canTakePicture() const override { return !waiting.load(); }
    void setPictureTakenHandler(std::function<void()> handler) override
    {
        std::lock_guard guard(lock);
        taken = std::move(handler);
    }
    // As the window does once it has drawn the waiting picture.
    void takePicture()
    {
        waiting = false;
        std::function<void()> handler;
        {
            std::lock_guard guard(lock);
            handler = taken;
        }
        if (handler)
            handler();
    }
    void resize(QSize value)
    {
        std::lock_guard guard(lock);
        size = value;
    }

    mutable std::mutex lock;
    QSize size{64, 32};
    std::atomic<int> published{0};
    // Like the window: each published picture waits until takePicture().
    std::atomic<bool> holdsPictures{false};
    std::atomic<bool> waiting{false};
    std::function<void()> taken;
};

// A renderer on an EGL context with fake snapshots and host.
struct RenderTestBed {
    // Nothing (and the test skips) where no surfaceless EGL context can be made.
    bool start(VideoRenderer::Options options = {});

    // Hands the frame over and waits for the draws it causes.
    std::optional<QImage> render(const platform::FramePtr& frame,
                                 std::optional<VideoColorMetadata> metadata = std::nullopt);

    FakeSnapshots snapshots;
    FakeHost host;
    std::unique_ptr<VideoRenderer> renderer;
    std::string error;
};

// A BGRA frame painted by a function of (x, y).
platform::FramePtr bgraFrame(int width, int height, const std::function<QColor(int x, int y)>& paint,
                             std::size_t padding = 0);

// Each channel within tolerance (in 8-bit steps).
::testing::AssertionResult colorNear(QColor actual, QColor expected, int tolerance = 2);

} // namespace vidmira::testing
