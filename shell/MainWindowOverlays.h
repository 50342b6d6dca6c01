#pragma once

#include "capture/DisplayViewController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vidmira {

class AppPreferences;
class AutomationActivitySource;
class TransientMessageOverlay;
class WindowControlsTarget;

// Lays the main window's overlays over its content view, above the video: the window
// controls (top left), the automation badge (top right) and the transient messages
// (bottom). They are the content view's children and live as long as it does.
// Returns the view controller the capture controller is given: the content's own, with
// transient messages shown by the overlay.
std::shared_ptr<DisplayViewController> hostMainWindowOverlays(QWidget* contentView,
                                                              std::shared_ptr<DisplayViewController> content,
                                                              WindowControlsTarget& controlsTarget,
                                                              AutomationActivitySource& automationActivity,
                                                              AppPreferences& preferences);

// The content's view controller with its transient messages shown by the overlay.
class OverlaidDisplayViewController final : public DisplayViewController {
public:
    OverlaidDisplayViewController(std::shared_ptr<DisplayViewController> content, TransientMessageOverlay* messages);

    void displayVideoFrame(const platform::FramePtr& frame, const VideoColorMetadata& colorMetadata) override;
    void showTransientMessage(const QString& text, double duration) override;
    void prepareForTermination() override;
    void startCropSelection() override;
    void clearCropSelection() override;

    const std::shared_ptr<DisplayViewController>& content() const { return content_; }

private:
    std::shared_ptr<DisplayViewController> content_;
    QPointer<TransientMessageOverlay> messages_;
};

} // namespace vidmira
