#include "automation/watcher/DesktopPortalUrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantMap>

namespace vidmira {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString responseSignal = QStringLiteral("Response");
// The portal's answer when the request ended without the user choosing (no application).
constexpr uint endedOtherwise = 2;

// One request to the portal, from the call to its answer: it hears the request object's
// Response signal and ends once, with its answer, the call's error or the answer time-out.
class PortalRequest final : public QObject {
    Q_OBJECT

public:
    PortalRequest(QDBusConnection connection, QString service, UrlOpener::Done done, QObject* parent)
        : QObject(parent)
        , connection_(std::move(connection))
        , service_(std::move(service))
        , done_(std::move(done))
    {
    }

    // Listens for the answer on the request object at path.
    void listen(const QString& path)
    {
        path_ = path;
        connection_.connect(service_, path_, requestInterface, responseSignal, this, SLOT(answered(uint, QVariantMap)));
    }

    void finish(bool taken)
    {
        if (finished_)
            return;
        finished_ = true;
        connection_.disconnect(service_, path_, requestInterface, responseSignal, this,
                               SLOT(answered(uint, QVariantMap)));
        deleteLater();
        if (done_)
            done_(taken);
    }

public Q_SLOTS:
    void answered(uint response, const QVariantMap&) { finish(response != endedOtherwise); }

private:
    QDBusConnection connection_;
    QString service_;
    UrlOpener::Done done_;
    QString path_;
    bool finished_ = false;
};

// The path the portal gives the request object of a call that names its handle token:
// the caller's unique name without its colon, dots made underscores, then the token. It is
// known before the call, so the answer is heard even when it comes at once.
QString requestPath(const QString& portalPath, const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName;
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return portalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

} // namespace

DesktopPortalUrlOpener::DesktopPortalUrlOpener(QDBusConnection connection, OpenUriPortalNames names)
    : connection_(std::move(connection))
    , names_(std::move(names))
    , requests_(std::make_unique<QObject>())
{
}

DesktopPortalUrlOpener::~DesktopPortalUrlOpener() = default;

void DesktopPortalUrlOpener::open(const QUrl& url, Done done)
{
    if (!connection_.isConnected()) {
        if (done)
            done(false);
        return;
    }
    auto* request = new PortalRequest(connection_, names_.service, std::move(done), requests_.get());
    // Listening before the call, so that an answer sent at once is not missed.
    const QString token = QStringLiteral("vidmira%1").arg(QRandomGenerator::global()->generate());
    request->listen(requestPath(names_.path, connection_.baseService(), token));

    QDBusMessage message = QDBusMessage::createMethodCall(names_.service, names_.path, names_.interface,
                                                          QStringLiteral("OpenURI"));
    message << QString() << url.toString(QUrl::FullyEncoded) << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(message, callTimeoutMs), request);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError())
            request->finish(false);
    });
    // The portal took the request; a chooser may now wait for the user as long as it likes.
    QTimer::singleShot(answerTimeoutMs, request, [request] { request->finish(true); });
}

} // namespace vidmira

#include "DesktopPortalUrlOpener.moc"
