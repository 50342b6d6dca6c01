#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace vidmira {

// The automation service's published activity, as the display's badge reads it. The
// service raises isActive with a description at the start of each operation or text
// stream (only while the user lets automation show its activity) and clears both at its
// end, emitting activityChanged() on the main thread after each change.
class AutomationActivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isActive() const = 0;
    // The running operation's short description, for example "Streaming text"; absent when idle.
    virtual std::optional<QString> activityDescription() const = 0;

signals:
    void activityChanged();
};

} // namespace vidmira
