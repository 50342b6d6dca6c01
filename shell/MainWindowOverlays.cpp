#include "shell/MainWindowOverlays.h"

#include "display/overlays/AutomationActivityView.h"
#include "display/overlays/TransientMessageOverlay.h"
#include "display/overlays/WindowControls.h"

namespace vidmira {

std::shared_ptr<DisplayViewController> hostMainWindowOverlays(QWidget* contentView,
                                                              std::shared_ptr<DisplayViewController> content,
                                                              WindowControlsTarget& controlsTarget,
                                                              AutomationActivitySource& automationActivity,
                                                              AppPreferences& preferences)
{
    new WindowControls(contentView, controlsTarget);
    new AutomationActivityView(contentView, automationActivity, preferences);
    auto* messages = new TransientMessageOverlay(contentView);
    return std::make_shared<OverlaidDisplayViewController>(std::move(content), messages);
}

OverlaidDisplayViewController::OverlaidDisplayViewController(std::shared_ptr<DisplayViewController> content,
                                                             TransientMessageOverlay* messages)
    : content_(std::move(content)), messages_(messages)
{
}

void OverlaidDisplayViewController::displayVideoFrame(const platform::FramePtr& frame,
                                                      const VideoColorMetadata& colorMetadata)
{
    content_->displayVideoFrame(frame, colorMetadata);
}

void OverlaidDisplayViewController::showTransientMessage(const QString& text, double duration)
{
    if (messages_)
        messages_->showTransientMessage(text, duration);
}

void OverlaidDisplayViewController::prepareForTermination()
{
    content_->prepareForTermination();
}

void OverlaidDisplayViewController::startCropSelection()
{
    content_->startCropSelection();
}

void OverlaidDisplayViewController::clearCropSelection()
{
    content_->clearCropSelection();
}

} // namespace vidmira
