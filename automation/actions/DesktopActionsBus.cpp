#include "automation/actions/DesktopActionsBus.h"

#include "foundation/Console.h"
#include "automation/ErrorDescription.h"
#include "automation/VidmiraAutomationError.h"
#include "automation/actions/DesktopActionError.h"
#include "automation/actions/DesktopActions.h"
#include "platform/BuildConfig.h"
#include "platform/coro/SuspendedWaits.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMetaType>


namespace vidmira {

namespace {

using platform::MainTask;

QDBusMessage errorReply(const QDBusMessage& call, const QString& errorPrefix, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DesktopActionError& failure) {
        return call.createErrorReply(errorPrefix + u'.' + failure.domain() + QStringLiteral(".Code")
                                         + QString::number(failure.code()),
                                     failure.description());
    } catch (...) {
        return call.createErrorReply(errorPrefix + QStringLiteral(".Failed"), errorDescription(error));
    }
}

// Runs one action and answers its call; no exception leaves it. An action ended with the
// program's waits is not answered: the caller learns from the bus that the application left.
MainTask<> answer(QDBusConnection connection, QDBusMessage call, QString errorPrefix, MainTask<QVariantList> work)
{
    QDBusMessage reply;
    try {
        const QVariantList values = co_await std::move(work);
        reply = call.createReply(values);
    } catch (const platform::WaitsEnded&) {
        co_return;
    } catch (...) {
        reply = errorReply(call, errorPrefix, std::current_exception());
    }
    connection.send(reply);
}

template <typename Action>
MainTask<QVariantList> oneValue(AutomationOperations& service, Action action)
{
    auto value = co_await action.perform(service);
    co_return QVariantList{QVariant::fromValue(value)};
}

MainTask<QVariantList> captureImage(AutomationOperations& service, CaptureImageIntent action)
{
    const auto file = co_await action.perform(service);
    co_return QVariantList{file.data, file.name, file.contentType};
}

MainTask<QVariantList> selectCaptureDevice(AutomationOperations& service, QString entityID)
{
    QStringList ids;
    ids.append(entityID);
    const auto found = co_await DeviceQuery::entities(service, ids);
    if (found.empty())
        throw VidmiraAutomationError::deviceNotFound();
    SelectCaptureDeviceIntent action;
    action.selectedDeviceAndFormat = found.front();
    co_await action.perform(service);
    co_return QVariantList();
}

MainTask<QVariantList> captureDeviceOptions(AutomationOperations& service)
{
    QList<QMap<QString, QString>> options;
    const auto suggested = co_await DeviceQuery::suggestedEntities(service);
    for (const auto& entity : suggested) {
        QMap<QString, QString> fields;
        fields.insert(QStringLiteral("id"), entity.id);
        fields.insert(QStringLiteral("deviceName"), entity.deviceName);
        fields.insert(QStringLiteral("formatDescription"), entity.formatDescription);
        fields.insert(QStringLiteral("deviceUUID"), entity.deviceUUID);
        fields.insert(QStringLiteral("formatUUID"), entity.formatUUID);
        options.append(fields);
    }
    co_return QVariantList{QVariant::fromValue(options)};
}

std::optional<std::int64_t> limit(int value)
{
    // As on the socket: a limit below 1 stands for none.
    return value > 0 ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

DesktopActionsBus::DesktopActionsBus(AutomationOperations& service, QDBusConnection connection,
                                     DesktopActionBusNames names, QObject* parent)
    : QObject(parent)
    , service_(service)
    , connection_(std::move(connection))
    , names_(std::move(names))
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<QMap<QString, QString>>>();
}

DesktopActionsBus::~DesktopActionsBus()
{
    if (!offered_)
        return;
    connection_.unregisterObject(names_.path);
    connection_.unregisterService(names_.service);
}

bool DesktopActionsBus::offer()
{
    if (!connection_.isConnected()) {
        Console::log(QStringLiteral("Desktop automation actions are not offered: no session bus (")
                     + connection_.lastError().message() + QStringLiteral(")."));
        return false;
    }
    if (!connection_.registerObject(names_.path, names_.interface, this, QDBusConnection::ExportAllSlots)) {
        Console::log(QStringLiteral("Desktop automation actions are not offered: the bus refused the object ")
                     + names_.path + QStringLiteral("."));
        return false;
    }
    if (!connection_.registerService(names_.service)) {
        connection_.unregisterObject(names_.path);
        Console::log(QStringLiteral("Desktop automation actions are not offered: the name ") + names_.service
                     + QStringLiteral(" is taken (") + connection_.lastError().message() + QStringLiteral(")."));
        return false;
    }
    offered_ = true;
    return true;
}

void DesktopActionsBus::answerLater(const QDBusMessage& message, MainTask<QVariantList> work)
{
    message.setDelayedReply(true);
    // Runs on by itself: its frame is freed when the call has been answered.
    [[maybe_unused]] auto running = answer(connection_, message, names_.errorPrefix, std::move(work));
}

QString DesktopActionsBus::GetStatus(const QDBusMessage& message)
{
    answerLater(message, oneValue(service_, GetStatusIntent{}));
    return {};
}

QByteArray DesktopActionsBus::CaptureImage(bool applyCaptureArea, int maxWidth, int maxHeight,
                                           const QDBusMessage& message, QString&, QString&)
{
    answerLater(message, captureImage(service_, CaptureImageIntent{applyCaptureArea, limit(maxWidth), limit(maxHeight)}));
    return {};
}

QString DesktopActionsBus::StartTextLogging(double duration, bool applyCaptureArea, const QDBusMessage& message)
{
    answerLater(message, oneValue(service_, StartTextLoggingIntent{duration, applyCaptureArea}));
    return {};
}

QString DesktopActionsBus::StartVideoCapture(double duration, const QDBusMessage& message)
{
    answerLater(message, oneValue(service_, StartVideoCaptureIntent{duration}));
    return {};
}

QString DesktopActionsBus::CaptureText(const QDBusMessage& message)
{
    answerLater(message, oneValue(service_, CaptureTextIntent{}));
    return {};
}

QStringList DesktopActionsBus::ListCaptureDevices(const QDBusMessage& message)
{
    answerLater(message, oneValue(service_, ListCaptureDevicesIntent{}));
    return {};
}

QStringList DesktopActionsBus::ListDeviceFormats(const QString& deviceIdentifier, const QDBusMessage& message)
{
    answerLater(message, oneValue(service_, ListDeviceFormatsIntent{deviceIdentifier}));
    return {};
}

void DesktopActionsBus::SelectCaptureDevice(const QString& selectedDeviceAndFormat, const QDBusMessage& message)
{
    answerLater(message, selectCaptureDevice(service_, selectedDeviceAndFormat));
}

QList<QMap<QString, QString>> DesktopActionsBus::CaptureDeviceOptions(const QDBusMessage& message)
{
    answerLater(message, captureDeviceOptions(service_));
    return {};
}

QString DesktopActionsBus::Diagnostics(const QDBusMessage& message)
{
    answerLater(message, oneValue(service_, DiagnosticsIntent{}));
    return {};
}

QString DesktopActionsBus::ReleaseAllInputs()
{
    return ReleaseAllInputsIntent{}.perform(service_);
}

bool offerDesktopActions(AutomationOperations& service, bool sessionBusPresent)
{
    if (!sessionBusPresent) {
        Console::log("Desktop automation actions are not offered: no session bus.");
        return false;
    }
    // Lives as long as the application object, which ends before the service does.
    auto* bus = new DesktopActionsBus(service, QDBusConnection::sessionBus(),
                                      desktopActionBusNames(QString::fromUtf8(build::bundleIdentifier)),
                                      QCoreApplication::instance());
    if (bus->offer())
        return true;
    delete bus;
    return false;
}

} // namespace vidmira
