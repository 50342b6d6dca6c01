#pragma once

#include "capture/RenderingSettings.h"
#include "display/effects/EffectSettings.h"

#include <QSize>

#include <functional>

class QThread;

namespace vidmira {

// A GL 3.3 core context the renderer makes current on its own thread and keeps there.
class RenderContext {
public:
    virtual ~RenderContext() = default;
    // Main thread, once before first use: the thread that will make it current.
    virtual void attachToThread(QThread* renderThread) { (void)renderThread; }
    virtual bool makeCurrent() = 0;
    virtual void doneCurrent() = 0;
};

// The controller's lock-guarded copies that every draw reads once; any thread.
class RenderSnapshotSource {
public:
    virtual ~RenderSnapshotSource() = default;
    virtual double sourceFPSSnapshot() const = 0;
    virtual RenderingSettings renderingSettingsSnapshot() const = 0;
    // No effect unless a source has effect settings to give.
    virtual EffectSettings effectSettingsSnapshot() const { return {}; }
    // Render thread: the effect's passes keep taking longer than a frame may; it is to be
    // switched off. Must not wait for the main thread.
    virtual void effectPassTooSlow(const QString& effectID, double seconds)
    {
        (void)effectID;
        (void)seconds;
    }
};

// The surface that shows the renderer's pictures.
class RenderHost {
public:
    virtual ~RenderHost() = default;
    // Any thread: the picture size in device pixels.
    virtual QSize drawableSize() const = 0;
    // Render thread, after a picture was published: asks for a repaint without waiting.
    virtual void drawablePublished() = 0;
    // Any thread: whether the window has taken the last picture published, so that a new
    // one would be shown. A host that shows each picture at once can always take one.
    virtual bool canTakePicture() const { return true; }
    // Main thread: what to call (on the window's thread) each time the window has taken a
    // picture; an empty function clears it.
    virtual void setPictureTakenHandler(std::function<void()> handler) { (void)handler; }
};

} // namespace vidmira
