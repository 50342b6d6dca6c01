#pragma once

#include "automation/actions/DesktopActionBusNames.h"
#include "automation/AutomationOperations.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vidmira {

// The desktop automation actions as methods of one object on the session bus, one method
// per action with the action's parameters as named arguments. Every call is answered
// later, when the action's perform step on the main thread is done: with its result, or
// with an error named "<interface>.Error.<domain>.Code<n>" for an action's own errors and
// "<interface>.Error.Failed" for the service's, the message being the text users see.
// Main thread.
class DesktopActionsBus final : public QObject {
    Q_OBJECT

public:
    DesktopActionsBus(AutomationOperations& service, QDBusConnection connection, DesktopActionBusNames names,
                      QObject* parent = nullptr);
    ~DesktopActionsBus() override;

    // Takes the service name and offers the object; false, with a console line, when the
    // bus is not there or refuses either.
    bool offer();

public Q_SLOTS:
    QString GetStatus(const QDBusMessage& message);
    QByteArray CaptureImage(bool applyCaptureArea, int maxWidth, int maxHeight, const QDBusMessage& message,
                            QString& fileName, QString& contentType);
    QString StartTextLogging(double duration, bool applyCaptureArea, const QDBusMessage& message);
    QString StartVideoCapture(double duration, const QDBusMessage& message);
    QString CaptureText(const QDBusMessage& message);
    QStringList ListCaptureDevices(const QDBusMessage& message);
    QStringList ListDeviceFormats(const QString& deviceIdentifier, const QDBusMessage& message);
    void SelectCaptureDevice(const QString& selectedDeviceAndFormat, const QDBusMessage& message);
    // The options of SelectCaptureDevice: each the capture-device entity's fields by name.
    QList<QMap<QString, QString>> CaptureDeviceOptions(const QDBusMessage& message);
    QString Diagnostics(const QDBusMessage& message);
    QString ReleaseAllInputs();

private:
    void answerLater(const QDBusMessage& message, platform::MainTask<QVariantList> work);

    AutomationOperations& service_;
    QDBusConnection connection_;
    DesktopActionBusNames names_;
    bool offered_ = false;
};

// Offers the actions on the session bus for the application's lifetime; a missing bus is
// logged and the application goes on without them. Whether the session has a bus was
// decided before the application object existed (settleSessionBusAddress). True when they
// are offered.
bool offerDesktopActions(AutomationOperations& service, bool sessionBusPresent);

} // namespace vidmira
