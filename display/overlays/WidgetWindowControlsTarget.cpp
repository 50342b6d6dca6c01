#include "display/overlays/WidgetWindowControlsTarget.h"

namespace vidmira {

WidgetWindowControlsTarget::WidgetWindowControlsTarget(std::function<QWidget*()> findMainDisplayWindow,
                                                       std::function<void()> requestTermination)
    : find_(std::move(findMainDisplayWindow))
    , terminate_(std::move(requestTermination))
{
}

ControlledWindow* WidgetWindowControlsTarget::mainDisplayWindow()
{
    QWidget* window = find_ ? find_() : nullptr;
    if (!window) {
        current_.reset();
        return nullptr;
    }
    if (!current_ || current_->widget() != window)
        current_.emplace(window);
    return &*current_;
}

void WidgetWindowControlsTarget::requestTermination()
{
    if (terminate_)
        terminate_();
}

} // namespace vidmira
