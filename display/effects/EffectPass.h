#pragma once

#include "effects/EffectClock.h"
#include "effects/VideoEffect.h"

#include <QSize>

#include <functional>
#include <vector>

namespace vidmira {

class VideoEffectEngine;

// The framebuffer an effect draws into. A drawable that the window shows as GL expects
// holds its top row last; an intermediate that is sampled again holds it first.
struct EffectTarget {
    unsigned framebuffer = 0;
    QSize size;
    bool topRowFirst = false;
};

// Draws the picture as the plain path would show it (aspect-fit in black) into a screen
// texture of the drawable's size, then runs the effect over the whole drawable. Overlays
// and presenting stay with the caller. Render thread only, with its context current.
class EffectPass {
public:
    // Draws the picture into the bound framebuffer, whose viewport is set to the given
    // size; texture coordinates must keep the top row at v = 0. Empty: the pass's own
    // aspect-fit draw of the picture texture.
    using PictureDrawer = std::function<void(QSize viewport)>;

    EffectPass();
    ~EffectPass();
    EffectPass(const EffectPass&) = delete;
    EffectPass& operator=(const EffectPass&) = delete;

    // True when the effect was drawn; false when nothing visible happened (no program,
    // empty sizes) and the caller should draw the plain picture, and then plainFrame().
    // picture holds the frame, top row first, at frameSize; now is the draw's time in
    // seconds of a monotonic clock.
    bool draw(VideoEffectEngine& engine, const VideoEffect& effect, const std::vector<float>& parameters,
              unsigned picture, QSize frameSize, const EffectTarget& target, double now,
              const PictureDrawer& drawPicture = {});

    // A frame drawn without the effect: the next effect frame starts the clock at 0.
    void plainFrame() { clock_.plainFrame(); }

    // The picture alone, as the plain path shows it: aspect-fit in black over the whole
    // target. The pass draws its screen texture so; a host without a final pass of its
    // own may draw its drawable so.
    void drawPlainPicture(unsigned picture, QSize frameSize, const EffectTarget& target);

    // Frees the screen texture (at shutdown); the next draw makes it anew.
    void releaseScreenTexture();

    // The offscreen picture's size (empty before the first draw), for tests of its reuse.
    QSize screenTextureSize() const { return screenSize_; }

private:
    bool prepareScreenTexture(QSize size);

    EffectClock clock_;
    unsigned quadArray_ = 0;
    unsigned quadBuffer_ = 0;
    unsigned pictureProgram_ = 0;
    int pictureScale_ = -1;
    int pictureFlip_ = -1;
    unsigned screenTexture_ = 0;
    unsigned screenFramebuffer_ = 0;
    QSize screenSize_;
};

} // namespace vidmira
