#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vidmira {

// The automation service's published activity, as the display's badge reads it. The
// service raises isActive with a description at the start of each operation or text
// stream (only while the user lets automation show its activity) and clears both at its
// end. A plain interface, so that the service, already a QObject, can take it on beside
// its own base.
class AutomationActivitySource {
public:
    virtual ~AutomationActivitySource() = default;

    virtual bool isActive() const = 0;
    // The running operation's short description, for example "Streaming text"; absent when idle.
    virtual const std::optional<QString>& activityDescription() const = 0;

    // changed runs on the main thread after every change of either value, for as long as
    // context exists (a Qt connection with context as its receiver does exactly that).
    virtual void observeActivity(QObject* context, std::function<void()> changed) = 0;
};

} // namespace vidmira
