#pragma once

#include "capture/DisplayViewController.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

namespace vidmira {

// The borderless main window that shows the video. It takes keyboard focus like any
// titled window; other code finds the main window by this class.
class AlwaysKeyWindow : public QWidget {
    Q_OBJECT

public:
    // Frameless, black, opaque, 1280 x 720 points, at the origin.
    AlwaysKeyWindow();
    ~AlwaysKeyWindow() override;

    // The view that fills the window and the view controller behind it (held here: the
    // capture controller holds it only weakly).
    void setContent(QWidget* view, std::shared_ptr<DisplayViewController> controller);
    QWidget* contentView() const { return contentView_; }
    const std::shared_ptr<DisplayViewController>& viewController() const { return viewController_; }

    // The shape the window manager keeps while the user resizes; re-applied after each
    // change of size or minimum size, which makes Qt rewrite the window's size hints. The
    // minimum limits only what the user can drag to, never the size set here: a mode smaller
    // than the minimum keeps its own size, and the user cannot drag it below that.
    void setContentAspectRatio(QSize ratio);
    void setContentMinSize(QSize size);
    void setContentSize(QSize size);
    void setFrameOrigin(QPoint origin);

    static constexpr QSize initialContentSize{1280, 720};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applySizeHints();

    QWidget* contentView_ = nullptr;
    std::shared_ptr<DisplayViewController> viewController_;
    std::optional<QSize> aspectRatio_;
    std::optional<QSize> contentMinSize_;
    QSize contentSize_ = initialContentSize;
};

} // namespace vidmira
