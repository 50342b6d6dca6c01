#include "automation/VidmiraAutomationError.h"

namespace vidmira {

VidmiraAutomationError::VidmiraAutomationError(Kind kind, QString payload)
    : kind_(kind)
    , payload_(std::move(payload))
{
    what_ = description().toStdString();
}

VidmiraAutomationError VidmiraAutomationError::unsupportedKey(const QString& keyName)
{
    return {Kind::unsupportedKey, keyName};
}

VidmiraAutomationError VidmiraAutomationError::operationFailed(const QString& message)
{
    return {Kind::operationFailed, message};
}

VidmiraAutomationError VidmiraAutomationError::readAccessDisabled() { return {Kind::readAccessDisabled, {}}; }
VidmiraAutomationError VidmiraAutomationError::controlAccessDisabled() { return {Kind::controlAccessDisabled, {}}; }
VidmiraAutomationError VidmiraAutomationError::mirakeyUnavailable() { return {Kind::mirakeyUnavailable, {}}; }
VidmiraAutomationError VidmiraAutomationError::noFrame() { return {Kind::noFrame, {}}; }
VidmiraAutomationError VidmiraAutomationError::frameNotKnown() { return {Kind::frameNotKnown, {}}; }
VidmiraAutomationError VidmiraAutomationError::staleFrame() { return {Kind::staleFrame, {}}; }
VidmiraAutomationError VidmiraAutomationError::invalidCoordinate() { return {Kind::invalidCoordinate, {}}; }
VidmiraAutomationError VidmiraAutomationError::deviceNotFound() { return {Kind::deviceNotFound, {}}; }
VidmiraAutomationError VidmiraAutomationError::modeNotFound() { return {Kind::modeNotFound, {}}; }

QString VidmiraAutomationError::description() const
{
    switch (kind_) {
    case Kind::unsupportedKey:
        return QStringLiteral("Unsupported key name: ") + payload_ + QStringLiteral(".");
    case Kind::operationFailed:
        return payload_;
    case Kind::readAccessDisabled:
        return QStringLiteral("Automation read access is disabled in Vidmira Settings.");
    case Kind::controlAccessDisabled:
        return QStringLiteral("Mirakey automation control is disabled in Vidmira Settings.");
    case Kind::mirakeyUnavailable:
        return QStringLiteral("Mirakey is not connected and ready.");
    case Kind::noFrame:
        return QStringLiteral("No capture frame is available.");
    case Kind::frameNotKnown:
        return QStringLiteral("The referenced frame is no longer in Vidmira's recent frame cache. Capture a new "
                              "frame first.");
    case Kind::staleFrame:
        return QStringLiteral("The remote display changed after the referenced frame was captured. Capture a new "
                              "frame before clicking.");
    case Kind::invalidCoordinate:
        return QStringLiteral("The requested point is outside the referenced frame.");
    case Kind::deviceNotFound:
        return QStringLiteral("The requested capture device is not available.");
    case Kind::modeNotFound:
        return QStringLiteral("The requested capture mode is not available on that device.");
    }
    return payload_;
}

} // namespace vidmira
