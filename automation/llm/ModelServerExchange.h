#pragma once

#include "platform/coro/MainTask.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace vidmira {

// One HTTP exchange with the model server, as the language model service needs it.
struct ModelServerReply {
    enum class Outcome {
        answered, // the server sent a whole reply; httpStatus, body and json hold it
        refused, // nothing listens at the address
        timedOut, // no whole reply within the time allowed
        failed, // any other transport failure, or a reply too large; failure describes it
    };
    Outcome outcome = Outcome::failed;
    int httpStatus = 0;
    QByteArray body;
    // The body read as JSON (null when it is not JSON), parsed off the main thread.
    QJsonDocument json;
    QString failure;
};

// GETs url (no body) or POSTs body as JSON to it. The time limit runs on the process clock,
// so a server that never answers ends the exchange in virtual time as well. A reply body
// beyond maxReplyBytes is not read on: the exchange is cut off and fails. Redirects are not
// followed and no proxy is used: the text sent is the user's screen and must stay on this
// computer.
platform::MainTask<ModelServerReply> exchangeWithModelServer(QNetworkAccessManager& network, QUrl url,
                                                             std::optional<QByteArray> body,
                                                             double timeoutSeconds, qint64 maxReplyBytes);

} // namespace vidmira
