#pragma once

#include "display/render/GlResources.h"
#include "platform/dispatch/Mutex.h"

#include <QSize>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vidmira {

// The three pictures between the render thread and the window. The render thread draws
// into one that is neither the newest nor the one the window shows, publishes it with a
// fence and moves on; the window waits only on that fence (on the GPU) and draws the
// newest. Neither side ever waits for the other's thread. The textures live in the render
// context's share group; their framebuffers belong to the render context.
class DrawableChain {
public:
    static constexpr int count = 3;

    struct Presented {
        GLuint texture = 0;
        QSize size;
        int slot = -1;
    };

    // Render thread. The slot to draw into at size, its framebuffer bound and the
    // viewport set; the GPU first finishes the window's reads of it. Nothing when GL
    // cannot make the target.
    std::optional<int> beginFrame(QSize size);
    void publish(int slot);
    // Render thread, its context current: deletes every target and fence.
    void release();
    const GlRenderTarget& target(int slot) const { return targets_.at(static_cast<std::size_t>(slot)); }

    // Window thread, a context of the same share group current. The newest picture,
    // made safe to sample by a GPU-side wait on its fence; nothing before the first.
    std::optional<Presented> acquireLatest();
    // After the window's draw of that picture was issued.
    void finishedReading(int slot);

    // Any thread.
    std::optional<int> latestSlot() const;
    std::uint64_t publishedCount() const;

private:
    // Taken while the render thread draws a picture.
    mutable threading::Mutex lock_{"DrawableChain.lock", "HostLink.lock VideoWindow.pictureLock"};
    std::array<GlRenderTarget, count> targets_;
    std::array<GLsync, count> ready_{};
    std::array<GLsync, count> read_{};
    int latest_ = -1;
    int inUse_ = -1;
    int next_ = 0;
    std::uint64_t published_ = 0;
};

} // namespace vidmira
