#include "effects/EffectSourceChecks.h"

#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"

#include <QCryptographicHash>
#include <QGuiApplication>

#include <exception>

namespace vidmira {
namespace {

// Texts of up to a MiB are kept by their digest.
QByteArray digestOf(const QString& source)
{
    return QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

struct EffectSourceChecker::State {
    Check check;
    std::atomic<bool> stop{false};
    // Main thread only: verdicts by digest, and who waits for a running check.
    std::map<QByteArray, EffectCheckVerdict> verdicts;
    std::map<QByteArray, std::vector<Done>> waiting;
};

EffectSourceChecker::EffectSourceChecker(Check check)
    : state_(std::make_shared<State>())
    , queue_(std::make_unique<platform::SerialQueue>("EffectCheck"))
{
    state_->check = std::move(check);
}

std::shared_ptr<EffectSourceChecker> EffectSourceChecker::inHelperProcess()
{
    // The helper makes its context on the windowing platform the application uses, so that
    // it compiles with the driver the renderer will.
    const QString platformName = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::platformName()
        : QString();
    return std::make_shared<EffectSourceChecker>(
        [platformName](const QString& source, const std::atomic<bool>& stop) {
            return checkEffectSourceInHelper(effectCheckProgram(), source, platformName, stop);
        });
}

EffectSourceChecker::~EffectSourceChecker()
{
    // A running helper is killed; the queue then ends with nothing left to wait for.
    state_->stop = true;
    queue_.reset();
}

std::optional<EffectCheckVerdict> EffectSourceChecker::knownVerdict(const QString& source) const
{
    if (auto found = state_->verdicts.find(digestOf(source)); found != state_->verdicts.end())
        return found->second;
    return std::nullopt;
}

void EffectSourceChecker::check(const QString& source, Done done)
{
    const QByteArray digest = digestOf(source);
    if (auto found = state_->verdicts.find(digest); found != state_->verdicts.end()) {
        done(found->second);
        return;
    }
    auto& waiting = state_->waiting[digest];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1)
        return;
    queue_->async([state = state_, source, digest] {
        // Whoever waits for the verdict gets one, whatever the check does.
        EffectCheckVerdict verdict;
        try {
            verdict = state->check(source, state->stop);
        } catch (const std::exception& error) {
            verdict = {EffectCheckVerdict::Kind::compileFailure,
                       QStringLiteral("The effect could not be checked: %1").arg(QString::fromUtf8(error.what()))};
        }
        platform::postToMain([state, digest, verdict] {
            state->verdicts[digest] = verdict;
            std::vector<Done> answered = std::move(state->waiting[digest]);
            state->waiting.erase(digest);
            for (const Done& answer : answered)
                answer(verdict);
        });
    });
}

} // namespace vidmira
