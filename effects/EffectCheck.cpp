#include "effects/EffectCheck.h"

#include "platform/BuildConfig.h"
#include "platform/paths/RunningExecutable.h"
#include "platform/text/NumberText.h"
#include "platform/dispatch/Mutex.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <mutex>

namespace vidmira {
namespace {

const QString verdictKey = QStringLiteral("verdict");

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

EffectCheckVerdict failure(const QString& description)
{
    return {EffectCheckVerdict::Kind::compileFailure, description};
}

constexpr char checkProgramName[] = "vidmira-effect-check";

threading::Mutex programLock{"EffectCheck.programLock"};
QString chosenProgram;

} // namespace

QByteArray effectCheckCompiledLine()
{
    return line({{QStringLiteral("compiled"), true}});
}

QByteArray effectCheckCompileFailureLine(const QString& log)
{
    return line({{verdictKey, QStringLiteral("compileFailure")}, {QStringLiteral("description"), log}});
}

QByteArray effectCheckNoEffectMainLine()
{
    return line({{verdictKey, QStringLiteral("noEffectMain")}});
}

QByteArray effectCheckDrawnLine(double seconds)
{
    return line({{verdictKey, QStringLiteral("drawn")}, {QStringLiteral("seconds"), seconds}});
}

EffectCheckVerdict verdictOfEffectCheck(const platform::ProcessRun& run)
{
    bool compiled = false;
    for (const QByteArray& text : QByteArray::fromStdString(run.output).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        if (object.value(QStringLiteral("compiled")).toBool())
            compiled = true;
        const QString verdict = object.value(verdictKey).toString();
        if (verdict == QLatin1String("compileFailure"))
            return failure(object.value(QStringLiteral("description")).toString());
        if (verdict == QLatin1String("noEffectMain"))
            return {EffectCheckVerdict::Kind::noEffectMain, {}};
        if (verdict == QLatin1String("drawn")) {
            const double seconds = object.value(QStringLiteral("seconds")).toDouble(-1);
            if (seconds < 0)
                break;
            if (seconds <= effectCheckFrameLimitSeconds)
                return {};
            return {EffectCheckVerdict::Kind::tooSlow,
                    QStringLiteral("Drawing one %1 × %2 frame takes about %3 s; an effect may take at most %4 s.")
                        .arg(QString::number(effectCheckFrameWidth), QString::number(effectCheckFrameHeight),
                             platform::fixedQ(seconds, 2), QString::number(effectCheckFrameLimitSeconds))};
        }
    }
    using End = platform::ProcessRun::End;
    switch (run.end) {
    case End::timedOut:
        if (compiled)
            return {EffectCheckVerdict::Kind::tooSlow,
                    QStringLiteral("Drawing one %1 × %2 frame did not end within %3 s.")
                        .arg(QString::number(effectCheckFrameWidth), QString::number(effectCheckFrameHeight),
                             QString::number(effectCheckSeconds))};
        return failure(QStringLiteral("The shader compiler did not finish within %1 s.")
                           .arg(QString::number(effectCheckSeconds)));
    case End::memoryExceeded:
        return failure(QStringLiteral("The shader compiler needed more than %1 GiB of memory.")
                           .arg(QString::number(effectCheckMemoryBytes >> 30)));
    case End::stopped:
        return failure(QStringLiteral("The check of the effect was stopped."));
    case End::notStarted:
        return failure(QStringLiteral("The effect could not be checked: %1").arg(QString::fromStdString(run.failure)));
    case End::exited:
    case End::signalled:
        break;
    }
    if (compiled)
        return failure(QStringLiteral("The GL driver crashed drawing the effect."));
    return failure(QStringLiteral("The shader compiler crashed on this source."));
}

QString effectCheckProgram()
{
    {
        std::lock_guard guard(programLock);
        if (!chosenProgram.isEmpty())
            return chosenProgram;
    }
    const QString beside =
        QFile::decodeName(platform::programBeside(platform::runningExecutablePath(), checkProgramName).c_str());
    if (QFile::exists(beside))
        return beside;
    return QString::fromStdString(platform::programBeside(build::installedExecutable, checkProgramName));
}

void useEffectCheckProgram(const QString& path)
{
    std::lock_guard guard(programLock);
    chosenProgram = path;
}

EffectCheckVerdict checkEffectSourceInHelper(const QString& program, const QString& source,
                                             const QString& platformName, const std::atomic<bool>& stop)
{
    platform::ProcessRequest request;
    request.program = QFile::encodeName(program).toStdString();
    request.input = source.toUtf8().toStdString();
    if (!platformName.isEmpty())
        request.environment.emplace_back("QT_QPA_PLATFORM", platformName.toStdString());
    const platform::ProcessLimits limits{effectCheckSeconds, effectCheckMemoryBytes, 256 * 1024};
    return verdictOfEffectCheck(platform::runBoundedProcess(request, limits, stop));
}

} // namespace vidmira
