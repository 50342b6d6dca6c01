#include "tests/fakes/automation_server/FakeAutomationServer.h"

#include "platform/ipc/DescriptorWait.h"
#include "platform/ipc/LineBuffer.h"
#include "platform/ipc/SocketError.h"
#include "platform/ipc/SocketLineIO.h"
#include "platform/ipc/UnixSocketListen.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidmira::tests {

FakeAutomationServer::FakeAutomationServer(std::string socketPath, Handler handler)
    : socketPath_(std::move(socketPath)), handler_(std::move(handler))
{
    ::unlink(socketPath_.c_str());
    listener_ = platform::ipc::listenOnUnixSocket(socketPath_, 64);
    ::chmod(socketPath_.c_str(), 0600);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeAutomationServer::~FakeAutomationServer()
{
    stop();
}

void FakeAutomationServer::stop()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        stopped_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        for (int client : clients_)
            ::shutdown(client, SHUT_RDWR);
    }
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads)
        thread.join();
    listener_.reset();
    ::unlink(socketPath_.c_str());
}

std::vector<QByteArray> FakeAutomationServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeAutomationServer::waitForRequests(std::size_t count) const
{
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return requests_.size() >= count; });
}

void FakeAutomationServer::acceptLoop()
{
    for (;;) {
        platform::FileDescriptor client = platform::ipc::acceptConnection(listener_.get());
        std::lock_guard lock(mutex_);
        if (!client.valid() || stopped_)
            return;
        clients_.push_back(client.get());
        threads_.emplace_back([this, fd = client.release()] { serve(platform::FileDescriptor(fd)); });
    }
}

void FakeAutomationServer::serve(platform::FileDescriptor connection)
{
    int fd = connection.get();
    platform::ipc::LineBuffer buffer;
    char chunk[16384];
    bool open = true;
    while (open) {
        ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0)
            break;
        buffer.append(chunk, static_cast<qsizetype>(count));
        while (open) {
            std::optional<QByteArray> next = buffer.takeLine();
            if (!next)
                break;
            QByteArray line = std::move(*next);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(line);
            }
            arrived_.notify_all();
            QByteArray reply = handler_(line);
            if (reply.isEmpty()) {
                open = false;
                break;
            }
            reply.append('\n');
            try {
                platform::ipc::writeAll(fd, reply, platform::ipc::noDeadline);
            } catch (const platform::ipc::SocketError&) {
                open = false;
            }
        }
    }
    std::lock_guard lock(mutex_);
    std::erase(clients_, fd);
    connection.reset();
}

void FakeAutomationServer::writeConnectionFile(const std::string& path, const std::string& socketPath,
                                               const QString& token, long long pid)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    QJsonObject content{
        {QStringLiteral("app_version"), QStringLiteral("0.1.0")},
        {QStringLiteral("socket_path"), QString::fromStdString(socketPath)},
        {QStringLiteral("token"), token},
        {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T00:00:00Z")},
        {QStringLiteral("version"), 1},
    };
    if (pid >= 0)
        content.insert(QStringLiteral("pid"), pid);
    QByteArray bytes = QJsonDocument(content).toJson(QJsonDocument::Indented);
    std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) != bytes.size())
        throw std::runtime_error("cannot write connection file " + path);
    ::close(fd);
    ::chmod(temporary.c_str(), 0600);
    ::rename(temporary.c_str(), path.c_str());
}

FakeApplication::FakeApplication(QString token) : token_(std::move(token)) {}

QString FakeApplication::pngBase64()
{
    static const QString encoded = [] {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(QColor(20, 120, 220));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QString::fromLatin1(png.toBase64());
    }();
    return encoded;
}

QByteArray FakeApplication::reply(const QByteArray& line)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(line, &error);
    QJsonObject request = document.object();
    QByteArray answerLine;
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        answerLine = QJsonDocument(QJsonObject{{QStringLiteral("id"), QJsonValue::Null},
                                               {QStringLiteral("error"),
                                                QJsonObject{{QStringLiteral("code"), -32000},
                                                            {QStringLiteral("message"),
                                                             QStringLiteral("Request must be a JSON object.")}}}})
                         .toJson(QJsonDocument::Compact);
    } else {
        answerLine = answer(request);
    }
    {
        std::lock_guard lock(mutex_);
        ++answeredCount_;
    }
    answered_.notify_all();
    return answerLine;
}

QByteArray FakeApplication::answer(const QJsonObject& request)
{
    QJsonValue id = request.value(QLatin1String("id")).isString() ? request.value(QLatin1String("id")) : QJsonValue();
    auto respond = [&](const QJsonValue& result) {
        return QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("result"), result}})
            .toJson(QJsonDocument::Compact);
    };
    auto fail = [&](const QString& message) {
        return QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                         {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32000},
                                                                               {QStringLiteral("message"), message}}}})
            .toJson(QJsonDocument::Compact);
    };

    if (request.value(QLatin1String("token")).toString() != token_ || token_.isEmpty())
        return fail(QStringLiteral("Authentication failed."));
    QJsonValue methodValue = request.value(QLatin1String("method"));
    if (!methodValue.isString())
        return fail(QStringLiteral("Missing method."));
    QString method = methodValue.toString();
    QJsonObject params = request.value(QLatin1String("params")).toObject();

    auto frame = [&] {
        return QJsonObject{
            {QStringLiteral("id"), QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")},
            {QStringLiteral("captured_at"), QStringLiteral("2026-01-01T00:00:00Z")},
            {QStringLiteral("width"), 8},
            {QStringLiteral("height"), 6},
            {QStringLiteral("source_width"), 8},
            {QStringLiteral("source_height"), 6},
            {QStringLiteral("crop_x"), 0},
            {QStringLiteral("crop_y"), 0},
            {QStringLiteral("png_base64"), pngBase64()},
            {QStringLiteral("color_metadata"), QJsonValue::Null},
        };
    };

    if (method == QLatin1String("status"))
        return respond(QJsonObject{{QStringLiteral("appVersion"), QStringLiteral("0.1.0")},
                                   {QStringLiteral("readAccessEnabled"), true},
                                   {QStringLiteral("controlAccessEnabled"), false}});
    if (method == QLatin1String("capture_frame"))
        return respond(frame());
    if (method == QLatin1String("recognize_text"))
        return respond(QJsonObject{{QStringLiteral("text"), QStringLiteral("Hello target")},
                                   {QStringLiteral("frameID"), frame().value(QLatin1String("id"))}});
    if (method == QLatin1String("type_text")) {
        if (params.value(QLatin1String("text")).toString().isEmpty())
            return fail(QStringLiteral("Missing string parameter: text."));
        return fail(QStringLiteral("Control access is disabled in Vidmira Settings."));
    }
    if (method == QLatin1String("wait_for_change")) {
        // Held until two other requests have been answered, or until the timeout passes: a
        // slow call that finishes after a fast one without the test having to sleep. One
        // answer would not do: it is counted when made, before it is written and passed on,
        // so the slow call could still overtake it. A test reads the fast answer first and
        // then sends the second request that lets the slow call finish.
        double timeout = params.value(QLatin1String("timeout")).toDouble(10);
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return answeredCount_ >= 2; });
        return respond(frame());
    }
    return fail(QStringLiteral("Unknown automation method: ") + method + QStringLiteral("."));
}

} // namespace vidmira::tests
