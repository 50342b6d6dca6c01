// Main-window sizing and focus: the controller's members hand the work to MainWindowSizing.
#include "capture/DeviceObj.h"

namespace vidmira {

void DeviceObj::setDisplayWindowSystem(std::shared_ptr<DisplayWindowSystem> windows)
{
    windowSizing_.setWindowSystem(std::move(windows));
}

DisplayWindowPtr DeviceObj::mainDisplayWindow() const
{
    threading::expectMainThread("mainDisplayWindow");
    return windowSizing_.mainDisplayWindow();
}

void DeviceObj::resizeWindowToMatchActiveFormat()
{
    windowSizing_.resizeWindow(activeFormat());
}

void DeviceObj::applyWindowFormatConstraints()
{
    threading::expectMainThread("applyWindowFormatConstraints");
    windowSizing_.applyConstraints(activeFormat());
}

void DeviceObj::ensureWindowIsKeyAndFirstResponder()
{
    windowSizing_.ensureKeyAndFirstResponder();
}

void DeviceObj::setLastActivationFailed(bool value)
{
    threading::expectMainThread("lastActivationFailed");
    if (lastActivationFailed_ == value)
        return;
    lastActivationFailed_ = value;
    emit lastActivationFailedChanged();
}

} // namespace vidmira
