#include "display/render/DrawableChain.h"

namespace vidmira {

std::optional<int> DrawableChain::beginFrame(QSize size)
{
    int slot = -1;
    GLsync readFence = nullptr;
    GLsync oldReady = nullptr;
    {
        std::lock_guard guard(lock_);
        for (int step = 0; step < count; ++step) {
            const int candidate = (next_ + step) % count;
            if (candidate != latest_ && candidate != inUse_) {
                slot = candidate;
                break;
            }
        }
        if (slot < 0)
            return std::nullopt;
        next_ = (slot + 1) % count;
        readFence = std::exchange(read_[static_cast<std::size_t>(slot)], nullptr);
        oldReady = std::exchange(ready_[static_cast<std::size_t>(slot)], nullptr);
    }
    if (readFence != nullptr) {
        glWaitSync(readFence, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(readFence);
    }
    if (oldReady != nullptr)
        glDeleteSync(oldReady);
    auto& target = targets_[static_cast<std::size_t>(slot)];
    if (!target.ensure(size))
        return std::nullopt;
    target.bind();
    return slot;
}

void DrawableChain::publish(int slot)
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    std::lock_guard guard(lock_);
    ready_[static_cast<std::size_t>(slot)] = fence;
    latest_ = slot;
    ++published_;
}

void DrawableChain::release()
{
    std::lock_guard guard(lock_);
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (ready_[slot] != nullptr)
            glDeleteSync(ready_[slot]);
        if (read_[slot] != nullptr)
            glDeleteSync(read_[slot]);
        ready_[slot] = nullptr;
        read_[slot] = nullptr;
        targets_[slot].reset();
    }
    latest_ = -1;
    inUse_ = -1;
}

std::optional<DrawableChain::Presented> DrawableChain::acquireLatest()
{
    GLsync fence = nullptr;
    Presented presented;
    {
        std::lock_guard guard(lock_);
        if (latest_ < 0)
            return std::nullopt;
        inUse_ = latest_;
        const auto& target = targets_[static_cast<std::size_t>(latest_)];
        presented = {target.texture().id(), target.size(), latest_};
        fence = ready_[static_cast<std::size_t>(latest_)];
    }
    // The render thread deletes a fence only when it reuses its slot, which it never does
    // for the slot in use.
    if (fence != nullptr)
        glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
    return presented;
}

void DrawableChain::finishedReading(int slot)
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    std::lock_guard guard(lock_);
    auto& old = read_[static_cast<std::size_t>(slot)];
    if (old != nullptr)
        glDeleteSync(old);
    old = fence;
}

std::optional<int> DrawableChain::latestSlot() const
{
    std::lock_guard guard(lock_);
    if (latest_ < 0)
        return std::nullopt;
    return latest_;
}

std::uint64_t DrawableChain::publishedCount() const
{
    std::lock_guard guard(lock_);
    return published_;
}

} // namespace vidmira
