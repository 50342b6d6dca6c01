#pragma once

#include "automation/AutomationCaptureEngine.h"
#include "automation/AutomationRecords.h"
#include "automation/PendingTriggers.h"
#include "automation/llm/LanguageModel.h"
#include "automation/watcher/UrlOpener.h"
#include "automation/watcher/WebhookPoster.h"
#include "platform/coro/MainTask.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace vidmira {

class AppPreferences;
class PreferencesStore;

// The AI screen watcher: every few seconds it reads the screen's new text and asks the
// language model whether the user's condition holds; on a match it runs the action URL,
// posts the webhook, queues the event for automation clients and shows a message. Its
// five settings persist at once under their own keys. Main thread only.
class AutomationWatcher final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString condition READ condition WRITE setCondition NOTIFY conditionChanged)
    Q_PROPERTY(QString shortcutName READ shortcutName WRITE setShortcutName NOTIFY shortcutNameChanged)
    Q_PROPERTY(QString webhookURL READ webhookURL WRITE setWebhookURL NOTIFY webhookURLChanged)
    Q_PROPERTY(bool exposeToMCP READ exposeToMCP WRITE setExposeToMCP NOTIFY exposeToMCPChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    using TriggerEvent = AutomationTriggerEvent;

    // Seconds between two passes, seconds after a match without a pass, and the most
    // characters of new text one question to the model carries.
    static constexpr double sampleInterval = 3.0;
    static constexpr double cooldown = 20.0;
    static constexpr qsizetype maxTextChars = 4000;
    // The longest condition, Shortcut name and webhook address kept (UTF-16 units): a
    // longer text is cut there, so that no paste makes each write of the settings slow.
    static constexpr qsizetype maxConditionLength = 4000;
    static constexpr qsizetype maxShortcutNameLength = 256;
    static constexpr qsizetype maxWebhookURLLength = 4096;

    struct Parts {
        std::shared_ptr<LanguageModel> model;
        std::shared_ptr<AutomationCaptureEngine> capture;
        std::shared_ptr<UrlOpener> urlOpener;
        PreferencesStore* defaults = nullptr;
        PendingTriggers* pendingTriggers = nullptr;
    };

    // Reads the settings from parts.defaults; starts nothing.
    explicit AutomationWatcher(Parts parts, QObject* parent = nullptr);
    ~AutomationWatcher() override;

    // The application's watcher; installed at start, before anything uses it.
    static AutomationWatcher& shared();
    // Makes the application's watcher over DeviceObj::shared(), the settings store the
    // application hands it, the local model server and the desktop's URL handler; keeps a
    // watcher installed already.
    static void installApplicationShared(AppPreferences& preferences);
    // Replaces the shared instance (the test bed's parts, tests' fakes).
    static void installShared(std::unique_ptr<AutomationWatcher> watcher);

    bool enabled() const { return enabled_; }
    const QString& condition() const { return condition_; }
    const QString& shortcutName() const { return shortcutName_; }
    const QString& webhookURL() const { return webhookURL_; }
    bool exposeToMCP() const { return exposeToMCP_; }
    // One line for the settings window: "Watching…", "Matched: …", a test's outcome, why
    // the model cannot be used, or "".
    const QString& status() const { return status_; }

    // Each stores the value at once; turning enabled on starts the watcher, off stops it.
    void setEnabled(bool value);
    void setCondition(const QString& value);
    void setShortcutName(const QString& value);
    void setWebhookURL(const QString& value);
    void setExposeToMCP(bool value);

    // Starts the loop unless it runs (or is starting) already. It first asks whether the
    // model can be used; when not, the status says why and nothing runs.
    void start();
    // Ends the loop (a pause or a screen reading under way ends at once; a question to the
    // model is answered first) and clears the status when disabled.
    void stop();
    // True from start() until stop(), or until the model turned out to be unavailable.
    bool isRunning() const { return static_cast<bool>(run_); }
    // True until the last loop started has ended, stopped or not.
    bool loopUnderWay() const { return !lastRun_.expired(); }

    // Judges the condition once against the whole current screen and reports the outcome
    // in the status only; fires nothing. Works whether or not the watcher runs.
    platform::MainTask<> testEvaluate();

    // Matches waiting for automation clients (only while exposeToMCP is on).
    PendingTriggers& pendingTriggers() { return *pendingTriggers_; }

signals:
    void enabledChanged();
    void conditionChanged();
    void shortcutNameChanged();
    void webhookURLChanged();
    void exposeToMCPChanged();
    void statusChanged();

private:
    struct Run;
    static platform::MainTask<> loop(QPointer<AutomationWatcher> self, std::shared_ptr<Run> run);
    static std::unique_ptr<AutomationWatcher>& sharedSlot();

    void setStatus(const QString& value);
    bool inCooldown() const;
    void fire(const QString& reason, const QString& text);
    void runShortcut(const QString& name, const QString& input);
    void postWebhook(const QUrl& url, const TriggerEvent& event);
    // Noted once per run, so a broken setting does not fill the log every match.
    void logOncePerRun(bool Run::*noted, const QString& line);

    std::shared_ptr<LanguageModel> model_;
    std::shared_ptr<AutomationCaptureEngine> capture_;
    std::shared_ptr<UrlOpener> urlOpener_;
    PreferencesStore& defaults_;
    PendingTriggers* pendingTriggers_;
    WebhookPoster webhook_;

    bool enabled_ = false;
    QString condition_;
    QString shortcutName_;
    QString webhookURL_;
    bool exposeToMCP_ = false;
    QString status_;

    std::shared_ptr<Run> run_;
    std::weak_ptr<Run> lastRun_;
    QSet<QString> seen_;
    // Process-clock uptime of the last match; the wall clock can be set back.
    std::optional<double> lastFiredAt_;
};

} // namespace vidmira
