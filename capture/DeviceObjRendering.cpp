#include "capture/DeviceObj.h"

namespace vidmira {

void DeviceObj::setSharpeningStrength(int value)
{
    renderingSettings_.setSharpeningStrength(value);
    emit sharpeningStrengthChanged();
}

void DeviceObj::setMetalFXEnabled(bool value)
{
    renderingSettings_.setMetalFXEnabled(value);
    emit metalFXEnabledChanged();
}

void DeviceObj::setMetricsOverlayEnabled(bool value)
{
    renderingSettings_.setMetricsOverlayEnabled(value);
    emit metricsOverlayEnabledChanged();
}

void DeviceObj::setConsoleOverlayEnabled(bool value)
{
    renderingSettings_.setConsoleOverlayEnabled(value);
    emit consoleOverlayEnabledChanged();
}

} // namespace vidmira
