#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <optional>

namespace vidmira::tests {

// The desktop portal's OpenURI as a test offers it on a bus: it records every URI it is
// given and answers each request with `response` on the request object, the way the portal
// does, or fails the call with `error`.
class FakeOpenUriPortal final : public QDBusVirtualObject {
public:
    uint response = 0;              // 0 opened, 1 cancelled by the user, 2 ended otherwise
    std::optional<QString> error;   // a bus error name: the call fails with it
    bool answersBeforeReplying = false;
    QStringList uris;
    QStringList parentWindows;

    explicit FakeOpenUriPortal(QDBusConnection connection)
        : connection_(std::move(connection))
    {
    }

    // Takes the portal's name and object on the bus.
    bool offer()
    {
        return connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this)
               && connection_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.OpenURI\"><method name=\"OpenURI\">"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"o\" direction=\"out\"/>"
                              "</method></interface>");
    }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection&) override
    {
        if (call.interface() != QStringLiteral("org.freedesktop.portal.OpenURI")
            || call.member() != QStringLiteral("OpenURI") || call.arguments().size() != 3)
            return false;
        parentWindows.append(call.arguments().at(0).toString());
        uris.append(call.arguments().at(1).toString());
        if (error) {
            connection_.send(call.createErrorReply(*error, QStringLiteral("The portal refused it.")));
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(call.arguments().at(2));
        const QString sender = call.service().mid(1).replace(u'.', u'_');
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QDBusObjectPath handle(QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/'
                                     + token);
        QDBusMessage answer = QDBusMessage::createSignal(
            handle.path(), QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        answer << response << QVariantMap();
        const QDBusMessage reply = call.createReply(QVariant::fromValue(handle));
        if (answersBeforeReplying) {
            connection_.send(answer);
            connection_.send(reply);
        } else {
            connection_.send(reply);
            QTimer::singleShot(0, this, [this, answer] { connection_.send(answer); });
        }
        return true;
    }

private:
    QDBusConnection connection_;
};

} // namespace vidmira::tests
