// Request lines from the socket through the whole dispatch layer: line cutting, parsing,
// authentication, the method table's parameter readers and the reply writer, against a
// fake service that answers at once. Every reply must be one line of valid UTF-8 JSON with
// an id and exactly one of result or error.
#include "automation/AutomationMethodTable.h"
#include "automation/AutomationRequest.h"
#include "automation/ErrorDescription.h"
#include "automation/JsonLine.h"
#include "automation/RequestLineReader.h"
#include "tests/fakes/FakeAutomationOperations.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace vidmira;

// The token the fuzzer's seeds carry; short so that mutations keep it often.
const QString fuzzToken = QStringLiteral("t");

void require(bool condition, const char* what, const QByteArray& line)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", what, line.constData());
    std::abort();
}

void checkReply(const QByteArray& line)
{
    require(line.endsWith('\n') && line.count('\n') == 1, "one line", line);
    require(QString::fromUtf8(line).toUtf8() == line, "valid UTF-8", line);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    require(error.error == QJsonParseError::NoError && document.isObject(), "a JSON object", line);
    const QJsonObject reply = document.object();
    require(reply.contains(QLatin1String("id")), "an id", line);
    require(reply.contains(QLatin1String("result")) != reply.contains(QLatin1String("error")), "result or error",
            line);
}

QJsonObject answer(const QByteArray& line)
{
    ParsedRequest parsed = parseRequestLine(line, fuzzToken);
    if (!parsed.call)
        return automationErrorResponse(parsed.id, parsed.errorMessage);
    tests::FakeAutomationOperations operations;
    std::optional<QJsonObject> reply;
    auto run = [&]() -> platform::MainTask<> {
        try {
            auto task = AutomationMethodTable::execute(operations, parsed.call->method, parsed.call->params);
            const QJsonValue result = co_await task;
            reply = automationResponse(parsed.call->id, result);
        } catch (...) {
            reply = automationErrorResponse(parsed.call->id, errorDescription(std::current_exception()));
        }
    };
    auto task = run();
    // The fake answers at once, so the whole request completes without an event loop.
    require(reply.has_value(), "an answer without waiting", line);
    return *reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    // The first byte chooses where the bytes are split into two reads.
    const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
    RequestLineReader reader(4096);
    const char* bytes = reinterpret_cast<const char*>(data);
    for (const auto& [from, length] : {std::pair{std::size_t(0), split}, std::pair{split, size - split}}) {
        const auto cut = reader.append(bytes + from, qsizetype(length));
        for (const auto& line : cut.lines) {
            QByteArray reply;
            try {
                reply = compactJsonLine(answer(line));
            } catch (const JsonEncodingError& error) {
                reply = compactJsonLine(automationErrorResponse(std::nullopt, QString::fromUtf8(error.what())));
            }
            checkReply(reply);
        }
        if (cut.lineTooLong) {
            checkReply(compactJsonLine(automationErrorResponse(std::nullopt, QStringLiteral("Request line is too long."))));
            break;
        }
    }
    return 0;
}
