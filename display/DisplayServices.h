#pragma once

#include "display/render/RenderInterfaces.h"
#include "platform/video/VideoFrame.h"

#include <QPoint>

#include <optional>

class QWidget;

namespace vidmira {

// What the view controller needs of the capture controller (main thread, except the
// snapshots, which the renderer reads on its own thread).
class DisplayControllerServices : public RenderSnapshotSource {
public:
    virtual void setupCaptureSession(bool forceRebuildVideo) = 0;
    // Restores the window's aspect ratio and minimum size for the active mode.
    virtual void applyWindowFormatConstraints() = 0;
};

// The text-selection tool over the picture.
class TextSelectionControl {
public:
    virtual ~TextSelectionControl() = default;
    virtual bool isActive() const = 0;
    virtual void dismiss(bool restoreCaptureOverlay) = 0;
    // Video-output queue, every frame once the renderer has it: watches for a changed
    // picture while the words are shown. Must not wait for the main thread.
    virtual void scheduleRefreshCheck(const platform::FramePtr& frame) = 0;
    // The root view was laid out: an overlay made for another picture placement closes.
    virtual void viewDidLayout() = 0;
};

// The capture-area tool over the picture.
class CaptureAreaControl {
public:
    virtual ~CaptureAreaControl() = default;
    virtual void startCropSelection() = 0;
    virtual void clearCropSelection() = 0;
    // The root view was laid out: the outline follows the picture.
    virtual void viewDidLayout() = 0;
};

// The pointer as the cursor auto-hide sees and changes it.
class CursorControl {
public:
    virtual ~CursorControl() = default;
    virtual bool applicationActive() const = 0;
    virtual bool isKeyWindow(const QWidget& view) const = 0;
    virtual bool crosshairShown(const QWidget& view) const = 0;
    virtual bool pointerInside(const QWidget& view) const = 0;
    virtual void hide() = 0;
    virtual void unhide() = 0;
};

// An inert stand-in until the text tools are wired in.
class NoTextSelection final : public TextSelectionControl {
public:
    bool isActive() const override { return false; }
    void dismiss(bool) override {}
    void scheduleRefreshCheck(const platform::FramePtr&) override {}
    void viewDidLayout() override {}
};

} // namespace vidmira
