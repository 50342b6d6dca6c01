#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vidmira {

// The failures of the automation service's operations. description() is the message that
// users and automation clients see.
class VidmiraAutomationError : public std::exception {
public:
    enum class Kind {
        unsupportedKey,
        operationFailed,
        readAccessDisabled,
        controlAccessDisabled,
        mirakeyUnavailable,
        noFrame,
        frameNotKnown,
        staleFrame,
        invalidCoordinate,
        deviceNotFound,
        modeNotFound,
    };

    static VidmiraAutomationError unsupportedKey(const QString& keyName);
    static VidmiraAutomationError operationFailed(const QString& message);
    static VidmiraAutomationError readAccessDisabled();
    static VidmiraAutomationError controlAccessDisabled();
    static VidmiraAutomationError mirakeyUnavailable();
    static VidmiraAutomationError noFrame();
    static VidmiraAutomationError frameNotKnown();
    static VidmiraAutomationError staleFrame();
    static VidmiraAutomationError invalidCoordinate();
    static VidmiraAutomationError deviceNotFound();
    static VidmiraAutomationError modeNotFound();

    Kind kind() const { return kind_; }
    // The key name or the message the two carrying cases hold; empty for the others.
    const QString& payload() const { return payload_; }
    QString description() const;

    const char* what() const noexcept override { return what_.c_str(); }

private:
    VidmiraAutomationError(Kind kind, QString payload);

    Kind kind_;
    QString payload_;
    std::string what_;
};

} // namespace vidmira
