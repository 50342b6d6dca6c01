#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

namespace vidmira::tests {

// An HTTP server on 127.0.0.1 that answers from a script and records every request it got:
// the model server and the webhook receiver of the tests. One request per connection.
class ScriptedHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        // Keeps the connection open without a word, as a model that never answers does.
        bool silent = false;
        // When set, the body is this many bytes of filler sent in chunks as fast as the
        // client takes them, as a server that never stops talking does; it ends early when
        // the client closes the connection.
        qint64 streamedBytes = 0;
    };

    ScriptedHttpServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
        server_.listen(QHostAddress::LocalHost);
    }

    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
    }

    // The answer to "METHOD /path"; a request without one gets 404.
    void answer(const QByteArray& methodAndPath, Answer answer) { script_.insert(methodAndPath, std::move(answer)); }

    const QList<Request>& requests() const { return requests_; }
    // The filler bytes of streamed answers handed to the client's socket so far, and whether
    // every streamed answer has ended (sent whole, or the client left).
    qint64 streamedBytesSent() const { return streamedSent_; }
    bool streamsEnded() const { return streamsRunning_ == 0; }
    QList<Request> requestsTo(const QByteArray& path) const
    {
        QList<Request> found;
        for (const Request& request : requests_)
            if (request.path == path)
                found.append(request);
        return found;
    }

private:
    void serve(QTcpSocket* socket)
    {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (std::optional<Request> request = parse(*buffer))
                respond(socket, *request);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static std::optional<Request> parse(const QByteArray& data)
    {
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return std::nullopt;
        const QList<QByteArray> lines = data.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request{first.value(0), first.value(1), {}, {}};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (data.size() - headEnd - 4 < length)
            return std::nullopt;
        request.body = data.mid(headEnd + 4, length);
        return request;
    }

    void respond(QTcpSocket* socket, const Request& request)
    {
        requests_.append(request);
        const Answer answer = script_.value(request.method + ' ' + request.path, Answer{404, "{}", false});
        if (answer.silent)
            return;
        if (answer.streamedBytes > 0) {
            stream(socket, answer);
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n"
                      + answer.body);
        socket->disconnectFromHost();
    }

    // Chunked transfer, a chunk whenever the socket has sent the last, so that the server
    // never holds more than one chunk however slowly the client reads.
    void stream(QTcpSocket* socket, const Answer& answer)
    {
        ++streamsRunning_;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
                      + " Scripted\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto left = std::make_shared<qint64>(answer.streamedBytes);
        auto ended = std::make_shared<bool>(false);
        auto end = [this, ended] {
            if (!*ended) {
                *ended = true;
                --streamsRunning_;
            }
        };
        auto next = [this, socket, left, end] {
            if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (*left == 0) {
                socket->write("0\r\n\r\n");
                socket->disconnectFromHost();
                end();
                return;
            }
            const qint64 size = std::min<qint64>(*left, 64 * 1024);
            *left -= size;
            socket->write(QByteArray::number(size, 16) + "\r\n" + QByteArray(size, ' ') + "\r\n");
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, left, answer, next](qint64 written) {
            (void)written;
            streamedSent_ = answer.streamedBytes - *left;
            next();
        });
        connect(socket, &QTcpSocket::disconnected, this, end);
        next();
    }

    QTcpServer server_;
    QMap<QByteArray, Answer> script_;
    QList<Request> requests_;
    qint64 streamedSent_ = 0;
    int streamsRunning_ = 0;
};

} // namespace vidmira::tests
