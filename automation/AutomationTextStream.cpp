#include "automation/AutomationTextStream.h"

#include "foundation/Console.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <utility>

namespace vidmira {

namespace {

double now()
{
    return platform::processClock().uptime();
}

} // namespace

AutomationTextStream::AutomationTextStream(Hooks hooks)
    : hooks_(std::move(hooks))
    , lastPoll_(now())
{
}

AutomationTextStream::~AutomationTextStream()
{
    giveUpOutstanding();
}

void AutomationTextStream::start(bool applyingCaptureArea)
{
    stop();
    seen_.clear();
    pending_.clear();
    lastPoll_ = now();
    pace_ = {};
    applyingCaptureArea_ = applyingCaptureArea;
    active_ = true;
    timer_.start(0, false, [this] { pass(); });
}

void AutomationTextStream::stop()
{
    active_ = false;
    ++ticket_;
    timer_.stop();
    giveUpOutstanding();
}

void AutomationTextStream::giveUpOutstanding()
{
    if (outstanding_)
        outstanding_->cancel();
}

AutomationTextStreamResult AutomationTextStream::poll()
{
    lastPoll_ = now();
    const QStringList taken = std::exchange(pending_, {});
    return {active_, taken.join(QLatin1Char('\n')), taken.size(), seen_.size()};
}

void AutomationTextStream::pass()
{
    if (!active_)
        return;
    if (!hooks_.readAccessEnabled()) {
        hooks_.stop();
        return;
    }
    if (now() - lastPoll_ > idleTimeout) {
        Console::log(QStringLiteral("Automation text stream auto-stopped after ") + QString::number(idleTimeout)
                     + QStringLiteral("s without a poll."));
        hooks_.stop();
        return;
    }
    // The one asked for earlier and given up has not ended yet: nothing more is asked of the
    // recogniser until it has.
    if (outstanding_) {
        pause();
        return;
    }
    auto snapshot = hooks_.snapshot(applyingCaptureArea_);
    if (!snapshot || !shouldRecognizeFrame(pace_, snapshot->fingerprint, now(), refreshInterval)) {
        pause();
        return;
    }
    pace_.lastRecognition = now();
    const std::uint64_t ticket = ++ticket_;
    timer_.start(recognitionTimeout, false, [this] {
        ++ticket_;
        giveUpOutstanding();
        Console::log(QStringLiteral("Automation text stream: text recognition did not answer within ")
                     + QString::number(recognitionTimeout) + QStringLiteral(" s."));
        pause();
    });
    std::weak_ptr<int> alive = alive_;
    // The answer is posted, so it clears this only after it is set, even when it came at once.
    outstanding_ = hooks_.recognize(snapshot->image, [this, alive, ticket, fingerprint = std::move(snapshot->fingerprint)](
                                                         QString text) {
        platform::postToMain([this, alive, ticket, fingerprint, text = std::move(text)] {
            if (alive.lock())
                recognized(ticket, fingerprint, text);
        });
    });
}

void AutomationTextStream::recognized(std::uint64_t ticket, const FrameFingerprint& fingerprint,
                                      const QString& text)
{
    outstanding_.reset();
    // A stopped or replaced stream, or one that gave up waiting, takes no more lines.
    if (ticket != ticket_ || !active_)
        return;
    appendUniqueLines(text, pending_, seen_);
    pace_.lastFingerprint = fingerprint;
    pause();
}

void AutomationTextStream::pause()
{
    timer_.start(sampleInterval, false, [this] { pass(); });
}

} // namespace vidmira
