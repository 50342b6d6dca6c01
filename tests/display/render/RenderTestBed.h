#pragma once

#include "display/render/VideoRenderer.h"
#include "tests/support/EglTestContext.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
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

// A window the renderer shows its pictures on itself, as the video's native window does:
// its framebuffer holds the top row last, as GL shows a window. Each picture shown is kept,
// upright, for the test.
class FakeWindow final : public RenderWindow {
public:
    bool beginPicture(RenderContext& context) override;
    unsigned framebuffer() const override { return framebuffer_; }
    void endPicture(RenderContext& context) override;

    QSize size() const;
    void resize(QSize size);
    // The last picture shown, rows top first; nothing before the first.
    std::optional<QImage> shownPicture() const;
    // Render thread, the context current: frees the framebuffer.
    void release();

    std::atomic<bool> canShow{true};
    std::atomic<int> shown{0};

private:
    mutable std::mutex lock_;
    QSize size_{64, 32};
    std::optional<QImage> picture_;
    // Render thread only.
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
    QSize made_;
};

// A host with a window of its own.
class FakeWindowHost final : public RenderHost {
public:
    QSize drawableSize() const override { return window.size(); }
    void drawablePublished() override { ++published; }
    bool canTakePicture() const override { return window.canShow.load(); }
    void setPictureTakenHandler(std::function<void()> handler) override
    {
        std::lock_guard guard(lock);
        exposed = std::move(handler);
    }
    RenderWindow* renderWindow() override { return &window; }
    // As the window does when it comes on screen.
    void expose()
    {
        window.canShow = true;
        std::function<void()> handler;
        {
            std::lock_guard guard(lock);
            handler = exposed;
        }
        if (handler)
            handler();
    }

    std::mutex lock;
    std::function<void()> exposed;
    std::atomic<int> published{0};
    FakeWindow window;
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
