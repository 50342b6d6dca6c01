/*
 * Runs a loop that samples the screen, has its text recognised, asks the language model about the
 * new part and acts on a match. The loop is a static coroutine that holds the watcher through a
 * QPointer and shares a Run with it, so after a wait it must check that the watcher still exists
 * before touching it. start() makes the Run; stop() cancels it, wakes its wait and lets go of it,
 * so a later start() gets a fresh one while the old loop still sees its own cancelled mark. The
 * one-off test uses the same model and capture, but neither the Run nor the remembered text.
 */
#include "automation/watcher/AutomationWatcher.h"

#include "foundation/BoundedText.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/PreferencesStore.h"
#include "automation/ClientLogText.h"
#include "automation/watcher/WatcherText.h"
#include "platform/coro/InterruptibleWait.h"
#include "platform/time/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>

#include <chrono>
#include <exception>

namespace vidmira {

namespace {

const QString metricsCategory = QStringLiteral("🤖");
const QString metricsName = QStringLiteral("AI Watcher");
const QString watching = QStringLiteral("Watching…");

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QDateTime wallNow()
{
    // Read from the process clock, like the loop's pauses, so that event times agree with it when
    // it runs in virtual time. The cast drops fractions of a millisecond.
    const auto sinceEpoch = platform::processClock().wallNow().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count(),
                                          Qt::UTC);
}

// The latest frame as the user sees it, cropped to the capture area when one is set.
std::optional<QImage> screenImage(const AutomationCaptureEngine& capture, const QString& purpose)
{
    std::optional<FrameSnapshot> snapshot = capture.currentFrameSnapshot(true, purpose);
    if (!snapshot)
        return std::nullopt;
    return std::move(snapshot->image);
}

} // namespace

// One start of the loop: stop() marks it cancelled and ends the wait it is in.
struct AutomationWatcher::Run {
    bool cancelled = false;
    platform::InterruptibleWait wait;
    // Both marks are set through logOncePerRun. A new Run starts with them clear, so a problem
    // that persists is logged again after a restart.
    bool openFailureNoted = false;
    bool webhookSchemeNoted = false;
};

// parts.defaults must not be null, and the store must outlive the watcher, which keeps a reference
// to it. defaults_ is declared before the settings, so it is bound by the time they are read
// through it. Stored texts are taken uncut, as the length limits apply in the setters, and an
// enabled setting read here does not start the loop.
AutomationWatcher::AutomationWatcher(Parts parts, QObject* parent)
    : QObject(parent)
    , model_(std::move(parts.model))
    , capture_(std::move(parts.capture))
    , urlOpener_(std::move(parts.urlOpener))
    , defaults_(*parts.defaults)
    , pendingTriggers_(parts.pendingTriggers)
    , enabled_(defaults_.boolValue(key(preferenceKeys::watcherEnabled)))
    , condition_(defaults_.stringValue(key(preferenceKeys::watcherCondition)).value_or(QString()))
    , shortcutName_(defaults_.stringValue(key(preferenceKeys::watcherShortcutName)).value_or(QString()))
    , webhookURL_(defaults_.stringValue(key(preferenceKeys::watcherWebhookURL)).value_or(QString()))
    , exposeToMCP_(defaults_.boolValue(key(preferenceKeys::watcherExposeToMCP)))
{
}

AutomationWatcher::~AutomationWatcher()
{
    // The loop holds the watcher weakly: woken, it finds the watcher gone and ends. After
    // the application object is gone nothing could resume it, so it is only marked.
    if (run_) {
        // The loop's QPointer is cleared only in QObject's destructor, after this body. If
        // interrupt() resumes the loop at once, this mark is what ends it, so it has to be set
        // first.
        run_->cancelled = true;
        if (QCoreApplication::instance())
            run_->wait.interrupt();
    }
}

// Made on first use, and null until a watcher is installed.
std::unique_ptr<AutomationWatcher>& AutomationWatcher::sharedSlot()
{
    static std::unique_ptr<AutomationWatcher> instance;
    return instance;
}

void AutomationWatcher::installShared(std::unique_ptr<AutomationWatcher> watcher)
{
    // Destroys the watcher held before, so a reference taken from shared() must not be kept across
    // this call.
    sharedSlot() = std::move(watcher);
}

// --- Settings ---------------------------------------------------------------------------

void AutomationWatcher::setEnabled(bool value)
{
    defaults_.setBool(key(preferenceKeys::watcherEnabled), value);
    if (enabled_ != value) {
        enabled_ = value;
        emit enabledChanged();
    }
    // Runs even when the value did not change: setting true again tries once more after an
    // unavailable model ended the run. enabled_ is updated by now, which stop() relies on to clear
    // the status.
    if (value)
        start();
    else
        stop();
}

void AutomationWatcher::setCondition(const QString& text)
{
    // Cut before storing and comparing, so the store and the field hold the same text, and two
    // inputs that differ only past the limit emit no signal.
    const QString value = boundedText(text, maxConditionLength);
    defaults_.setString(key(preferenceKeys::watcherCondition), value);
    if (condition_ != value) {
        condition_ = value;
        emit conditionChanged();
    }
}

void AutomationWatcher::setShortcutName(const QString& text)
{
    const QString value = boundedText(text, maxShortcutNameLength);
    defaults_.setString(key(preferenceKeys::watcherShortcutName), value);
    if (shortcutName_ != value) {
        shortcutName_ = value;
        emit shortcutNameChanged();
    }
}

// The address is not checked here; it is parsed, and its scheme tested, only when a match is about
// to be posted.
void AutomationWatcher::setWebhookURL(const QString& text)
{
    const QString value = boundedText(text, maxWebhookURLLength);
    defaults_.setString(key(preferenceKeys::watcherWebhookURL), value);
    if (webhookURL_ != value) {
        webhookURL_ = value;
        emit webhookURLChanged();
    }
}

void AutomationWatcher::setExposeToMCP(bool value)
{
    defaults_.setBool(key(preferenceKeys::watcherExposeToMCP), value);
    if (exposeToMCP_ != value) {
        exposeToMCP_ = value;
        emit exposeToMCPChanged();
    }
}

void AutomationWatcher::setStatus(const QString& value)
{
    if (status_ == value)
        return;
    status_ = value;
    emit statusChanged();
}

// --- Start, stop and the loop -----------------------------------------------------------

void AutomationWatcher::start()
{
    if (run_)
        return;
    // Set before the loop is called, because the loop clears run_ when the model is unavailable;
    // assigned afterwards, an ended run would look alive.
    run_ = std::make_shared<Run>();
    // Held weakly, so it expires once run_ has let go and the loop's coroutine, which owns the Run
    // as a parameter, has ended.
    lastRun_ = run_;
    // The loop runs on by itself; stop() reaches it through run_.
    auto running = loop(QPointer<AutomationWatcher>(this), run_);
    (void)running;
}

void AutomationWatcher::stop()
{
    if (run_) {
        run_->cancelled = true;
        run_->wait.interrupt();
        // Letting go now allows start() to begin a new run while the old loop still waits for the
        // model's answer.
        run_.reset();
    }
    Metrics::remove(metricsCategory, metricsName);
    if (!enabled_)
        setStatus(QString());
}

bool AutomationWatcher::inCooldown() const
{
    // False before the first match of a run. After a match at uptime 100 it is true up to, but not
    // including, 120.
    return lastFiredAt_ && platform::processClock().uptime() - *lastFiredAt_ < cooldown;
}

// Static, with both parameters taken by value, so that the coroutine's frame owns what it needs
// and can outlive the watcher. self must be set on entry, as it is used before the first wait.
platform::MainTask<> AutomationWatcher::loop(QPointer<AutomationWatcher> self, std::shared_ptr<Run> run)
{
    try {
        // Held here as well, so that a call under way outlives a watcher destroyed meanwhile.
        const std::shared_ptr<LanguageModel> model = self->model_;
        const std::shared_ptr<AutomationCaptureEngine> capture = self->capture_;

        auto checking = model->availability();
        const LanguageModel::Availability availability = co_await std::move(checking);
        if (!self || run->cancelled)
            co_return;
        if (!availability.available) {
            // A run that was not cancelled is still the one in run_. Clearing it makes isRunning()
            // false and lets a later start() ask the model again.
            self->run_.reset();
            self->setStatus(availability.reason);
            co_return;
        }
        // A new run remembers no text and no match, so what is already on the screen counts as new
        // again and no earlier cooldown applies.
        self->seen_.clear();
        self->lastFiredAt_.reset();
        self->setStatus(watching);
        Metrics::set(metricsCategory, metricsName, QStringLiteral("On"), false);

        while (self && !run->cancelled && self->enabled_) {
            const bool cooling = self->inCooldown();
            // The match stays on show through the cooldown. With pauses of 3 s and a cooldown of
            // 20 s it is replaced on the seventh pass after it, about 21 s on.
            if (!cooling && self->status_.startsWith(QLatin1String("Matched")))
                self->setStatus(watching);
            // While cooling, or with a blank condition, no frame is taken and seen_ is left alone,
            // so text that appears meanwhile still counts as new if it is there on a later pass.
            const std::optional<QImage> image = cooling || self->condition_.trimmed().isEmpty()
                ? std::nullopt
                : screenImage(*capture, QStringLiteral("AI watcher"));
            if (image) {
                // Stopping ends the wait for the reading; a stopped watcher asks no new
                // question, so that quitting never leaves a request to the model behind.
                auto reading = run->wait.completion<QString>(
                    [capture, image](std::function<void(QString)> done) { capture->recognizeText(*image, std::move(done)); });
                const std::optional<QString> text = co_await reading;
                if (!self || run->cancelled || !text)
                    co_return;
                // seen_ carries over from pass to pass within a run. When nothing new comes back,
                // the model is not asked and the status stays as it is.
                const QString fresh = watchertext::newDedupedText(*text, self->seen_);
                if (!fresh.isEmpty()) {
                    // A pass already waiting for the model completes, and its match fires,
                    // even when the watcher was stopped meanwhile.
                    auto judging = model->evaluate(self->condition_, watchertext::firstCharacters(fresh, maxTextChars));
                    const std::optional<LanguageModel::ConditionResult> result = co_await std::move(judging);
                    if (!self)
                        co_return;
                    // The actions get all the new text, although the model saw at most
                    // maxTextChars of it. An absent result changes nothing; only a definite no
                    // puts the status back to watching.
                    if (result && result->matched)
                        self->fire(result->reason, fresh);
                    else if (result && self->status_ != watching)
                        self->setStatus(watching);
                }
            }
            // A run stopped during the question to the model leaves here, instead of beginning a
            // pause after stop() has already made its interrupt.
            if (run->cancelled)
                break;
            co_await run->wait.sleep(sampleInterval);
        }
    } catch (const std::exception& error) {
        Console::log(QStringLiteral("🤖 AI watcher stopped: ") + logText(error));
    } catch (...) {
        Console::log(QStringLiteral("🤖 AI watcher stopped after an unknown error."));
    }
}

// --- A match ----------------------------------------------------------------------------

void AutomationWatcher::fire(const QString& reason, const QString& text)
{
    // Set before the actions, so that the cooldown is in force whatever they do.
    lastFiredAt_ = platform::processClock().uptime();
    setStatus(QStringLiteral("Matched: ") + reason);
    Console::log(QStringLiteral("🤖 AI watcher matched: ") + clientLogText(reason));
    // Built once, so that the webhook and the queued trigger carry the same time and text.
    const TriggerEvent event{condition_, reason, text, wallNow()};
    if (!shortcutName_.isEmpty())
        runShortcut(shortcutName_, text);
    if (!webhookURL_.isEmpty()) {
        // Strict parsing makes a malformed address invalid instead of having Qt correct it. Such
        // an address is passed over without a log line; an unsuitable scheme is logged in
        // postWebhook.
        const QUrl url(webhookURL_, QUrl::StrictMode);
        if (url.isValid())
            postWebhook(url, event);
    }
    if (exposeToMCP_)
        pendingTriggers_->append(event);
    capture_->presentDisplayMessage(QStringLiteral("AI watcher: ") + reason);
}

void AutomationWatcher::runShortcut(const QString& name, const QString& input)
{
    const QUrl url = watchertext::shortcutRunUrl(name, input);
    if (!url.isValid())
        return;
    // The answer may come after this run has ended; it is then noted for the run under way.
    const QPointer<AutomationWatcher> self(this);
    // The callback may run before open() returns, as the portal opener does when the bus is not
    // connected, or long afterwards, when the watcher may be gone.
    urlOpener_->open(url, [self](bool taken) {
        if (self && !taken)
            self->logOncePerRun(&Run::openFailureNoted,
                                QStringLiteral("🤖 AI watcher could not run its action: no application here opens "
                                               "shortcuts: links."));
    });
}

void AutomationWatcher::postWebhook(const QUrl& url, const TriggerEvent& event)
{
    if (!WebhookPoster::isPostable(url)) {
        logOncePerRun(&Run::webhookSchemeNoted,
                      QStringLiteral("🤖 AI watcher webhook skipped: only http and https addresses are posted."));
        return;
    }
    webhook_.post(url, QJsonDocument(encodeRecord(event)).toJson(QJsonDocument::Compact));
}

// noted selects one of the Run's marks, so one method serves both notices. With no run, as when a
// match arrives after stop(), there is nowhere to keep the mark and the line is logged each time.
void AutomationWatcher::logOncePerRun(bool Run::*noted, const QString& line)
{
    if (run_) {
        if ((*run_).*noted)
            return;
        (*run_).*noted = true;
    }
    Console::log(line);
}

// --- The one-off test -------------------------------------------------------------------

platform::MainTask<> AutomationWatcher::testEvaluate()
{
    // A member coroutine does not keep its object alive, so self is checked after each wait before
    // a member is touched. The model and the capture engine are held in the frame, so a call under
    // way outlives the watcher.
    const QPointer<AutomationWatcher> self(this);
    const std::shared_ptr<LanguageModel> model = model_;
    const std::shared_ptr<AutomationCaptureEngine> capture = capture_;

    auto checking = model->availability();
    const LanguageModel::Availability availability = co_await std::move(checking);
    if (!self)
        co_return;
    if (!availability.available) {
        setStatus(availability.reason);
        co_return;
    }
    // Tested after the model, so when both are lacking the status gives the model's reason.
    if (condition_.trimmed().isEmpty()) {
        setStatus(QStringLiteral("Enter a condition first."));
        co_return;
    }
    const std::optional<QImage> image = screenImage(*capture, QStringLiteral("AI watcher test"));
    if (!image) {
        setStatus(QStringLiteral("No video frame available yet."));
        co_return;
    }
    setStatus(QStringLiteral("Evaluating…"));
    // Waits on its own rather than through a Run, so stop() does not end a test.
    auto reading =
        platform::awaitCompletion<QString>([capture, image](auto done) { capture->recognizeText(*image, std::move(done)); });
    const QString text = co_await reading;
    if (!self)
        co_return;
    // Takes the whole text without reading or changing seen_, so text the loop has already judged
    // is tested too, and the loop loses nothing that is new to it.
    auto judging = model->evaluate(condition_, watchertext::firstCharacters(text, maxTextChars));
    const std::optional<LanguageModel::ConditionResult> result = co_await std::move(judging);
    if (!self)
        co_return;
    // None of these outcomes starts with "Matched", so the loop's check after a cooldown leaves
    // them standing.
    if (!result)
        setStatus(QStringLiteral("Evaluation failed."));
    else if (result->matched)
        setStatus(QStringLiteral("✅ Match: ") + result->reason);
    else
        setStatus(QStringLiteral("— No match: ") + result->reason);
}

} // namespace vidmira
