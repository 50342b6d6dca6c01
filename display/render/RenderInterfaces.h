#pragma once

#include "renderingsettings/RenderingSettings.h"
#include "effects/EffectSettings.h"

#include <QSize>

#include <functional>

class QOpenGLContext;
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
    // The Qt context behind it, for a window that makes it current on itself; none for a
    // context of another kind.
    virtual QOpenGLContext* qtContext() { return nullptr; }
};

// A window the render thread shows its pictures on itself: the final pass draws into the
// window's framebuffer and the window shows the result at once, so no other thread
// composes or waits for it.
class RenderWindow {
public:
    virtual ~RenderWindow() = default;
    // Render thread: makes the context current on the window for one picture; it may stay
    // so until the next. False, with nothing to end and the context back on its own
    // surface, while the window cannot show one.
    virtual bool beginPicture(RenderContext& context) = 0;
    // Meanwhile: the framebuffer to draw into, and whether it holds the top row first (a
    // window shows its framebuffer as GL expects, top row last).
    virtual unsigned framebuffer() const { return 0; }
    virtual bool topRowFirst() const { return false; }
    // Shows the picture.
    virtual void endPicture(RenderContext& context) = 0;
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
    // picture, or, for a host with a window of its own, each time that window was exposed;
    // an empty function clears it.
    virtual void setPictureTakenHandler(std::function<void()> handler) { (void)handler; }
    // The window the renderer draws its pictures into and shows itself, for a host that has
    // one; such a host is handed no drawables. The same answer all the host's life.
    virtual RenderWindow* renderWindow() { return nullptr; }
};

} // namespace vidmira
