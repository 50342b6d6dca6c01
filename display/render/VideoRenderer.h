#pragma once

#include "capture/VideoColorMetadata.h"
#include "display/render/DrawableChain.h"
#include "display/render/OverlayLayer.h"
#include "display/render/RenderInterfaces.h"
#include "platform/video/VideoFrame.h"

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

namespace vidmira {

// Shows the captured video: every delivered frame is taken in as the newest, and at most
// one draw at a time runs on the renderer's own thread ("VideoRenderer.draw.queue"),
// always of the newest frame. A draw turns the frame into a texture, scales, upscales
// and sharpens it as the settings ask, and fits it with the overlays above it into the
// host's own window, shown there at once, or into one of the drawables, published to the
// host. Nothing on the render thread waits for the main thread.
class VideoRenderer {
public:
    struct Options {
        // How long shutdown() waits for a draw that does not return.
        double shutdownTimeoutSeconds = 2.0;
    };

    // Main thread. Makes the context current on the render thread and builds the passes;
    // nothing (with the reason logged) when that fails. The source and the host must
    // outlive the renderer.
    static std::unique_ptr<VideoRenderer> create(std::unique_ptr<RenderContext> context,
                                                 RenderSnapshotSource& snapshots, RenderHost& host,
                                                 Options options);
    static std::unique_ptr<VideoRenderer> create(std::unique_ptr<RenderContext> context,
                                                 RenderSnapshotSource& snapshots, RenderHost& host)
    {
        return create(std::move(context), snapshots, host, Options{});
    }

    // Stops (as shutdown()) when that has not run, then frees the GL objects on the
    // render thread.
    ~VideoRenderer();
    VideoRenderer(const VideoRenderer&) = delete;
    VideoRenderer& operator=(const VideoRenderer&) = delete;

    // Capture thread, every frame; returns after a few assignments and one post.
    void display(const platform::FramePtr& frame, const std::optional<VideoColorMetadata>& colorMetadata);
    // One more draw of the held frame (after full-screen changes); none before the first.
    void redrawCurrentFrame();
    // Suspends and resumes drawing; frames arriving while paused are not taken in.
    // After shutdown() every call does nothing.
    void pauseRendering();
    void resumeRendering();
    // Main thread, once at termination: stops intake and drawing for good and waits for a
    // running draw (at most the shutdown timeout). Must not be called on the render thread.
    // Afterwards nothing on the render thread reaches the host, unless hostStillInUse().
    void shutdown();
    // After a shutdown that gave up: the host may still be in use (a call into it had not
    // ended, or the stuck draw's context is on the host's window), so it must be left to
    // the ending process rather than freed.
    bool hostStillInUse() const { return hostStillInUse_; }

    // Any thread: what the window lays over the video, bottom first, replacing what it had.
    // A host with a window of its own shows them at once (the held frame drawn again, not
    // counted as a draw); any host with its next picture.
    void setOverlayLayers(std::vector<OverlayLayer> layers);

    // Main thread: the refresh rate of the screen that shows the window, in Hz.
    void setDisplayRefreshRate(double hertz);

    // The pictures the window presents.
    DrawableChain& drawables();

    // Tests and benchmarks: waits until the render thread has run what was queued; after a
    // shutdown that gave up, no longer than the shutdown timeout.
    void waitUntilIdle();
    // The newest published picture, rows top first, read on the render thread.
    std::optional<QImage> readPresentedPicture();
    // Any thread: the stored compile error of an effect, nothing when there is none or
    // the renderer has no effect engine.
    std::optional<QString> effectCompileError(const QString& effectID) const;
    // The GL renderer's name.
    QString deviceName() const;

    struct Core;

private:
    explicit VideoRenderer(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
    // Main thread: shutdown() gave up waiting; the render thread is left to the draw.
    bool abandoned_ = false;
    bool hostStillInUse_ = false;
};

} // namespace vidmira
