/*
 * Drives the watcher's loop in virtual time against a fake model, screen and link opener: a pass
 * reads the screen, asks the model about lines not seen before, and on a match sets the status and
 * runs the configured actions. Tests set the screen text and queue model answers, then enable the
 * watcher or advance the clock, draining the main thread so that the pass completes. A match
 * starts a cooldown in which the screen is not read. The webhook tests post to a real local
 * socket, so they also have to turn Qt's event loop.
 */
#include "automation/watcher/AutomationWatcher.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "foundation/PreferencesStore.h"
#include "platform/time/VirtualClock.h"
#include "tests/fakes/FakeLanguageModel.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/RecordingUrlOpener.h"
#include "tests/fakes/ScriptedHttpServer.h"
#include "tests/support/EventLoopWait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vidmira {
namespace {

using tests::FakeLanguageModel;
using tests::FakeAutomationCaptureEngine;
using tests::RecordingUrlOpener;
using ConditionResult = LanguageModel::ConditionResult;

// The status while the loop runs and has no match or test outcome to show.
const QString watching = QStringLiteral("Watching…");

class AutomationWatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        Console::resetForTesting();
        Metrics::resetForTesting();
    }
    void TearDown() override
    {
        // The loop must end while the virtual clock still exists.
        if (watcher)
            watcher->stop();
        // Stopping only asks the loop to end; draining lets it run to its end while the watcher
        // still exists. The second drain takes care of whatever the destruction itself left
        // queued.
        platform::VirtualClock::drainMainThread();
        watcher.reset();
        platform::VirtualClock::drainMainThread();
        Metrics::resetForTesting();
    }

    AutomationWatcher& make()
    {
        // The new watcher is built before the assignment destroys the previous one, so for a
        // moment both exist on the same store and queue. The settings the earlier one stored carry
        // over to the new one.
        watcher = std::make_unique<AutomationWatcher>(
            AutomationWatcher::Parts{model, screen, opener, store.get(), &triggers});
        return *watcher;
    }
    // A running watcher with a condition, as a user leaves it.
    AutomationWatcher& running(const QString& condition = QStringLiteral("a save dialog"))
    {
        make();
        watcher->setCondition(condition);
        watcher->setExposeToMCP(true);
        // Enabling comes last because it begins the first pass at once, which has to find the
        // condition and the exposure already set. The drain then takes that pass to its end.
        watcher->setEnabled(true);
        platform::VirtualClock::drainMainThread();
        return *watcher;
    }
    void advance(double seconds)
    {
        // Moving the clock only makes timers due. The work they wake runs in the drain, so checks
        // made without it would see the state before the pass.
        clock.advance(seconds);
        platform::VirtualClock::drainMainThread();
    }
    QStringList log() const { return Console::recentLogLines(15); }
    static std::shared_ptr<FakeAutomationCaptureEngine> screenWithAFrame()
    {
        auto capture = std::make_shared<FakeAutomationCaptureEngine>();
        // The picture's content is irrelevant, since the text comes from the fake's reader. What
        // counts is that a frame exists at all.
        capture->snapshot = FrameSnapshot{QImage(4, 4, QImage::Format_RGB32), {}, QSize(4, 4), std::nullopt};
        return capture;
    }
    void showText(const QString& text)
    {
        // The text is captured by value because the reader is called long after this function has
        // returned.
        screen->reader = [text](const QImage&) { return text; };
    }
    void showNoFrame() { screen->snapshot.reset(); }
    // The purposes of the frames asked for, each cropped to the capture area.
    QStringList snapshotPurposes() const
    {
        QStringList purposes;
        for (const auto& request : screen->snapshotRequests) {
            EXPECT_TRUE(request.applyingCaptureArea);
            purposes.append(request.purpose);
        }
        return purposes;
    }
    bool metricOn() const
    {
        // Exactly one line has to match, so a metric registered twice would read as "off" here and
        // fail the tests that expect it on.
        return Metrics::formattedMetrics().filter("AI Watcher").size() == 1;
    }

    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    std::unique_ptr<PreferencesStore> store = makeMemoryPreferencesStore();
    std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
    // The capture engine as the watcher sees it: a frame whose text the test sets.
    std::shared_ptr<FakeAutomationCaptureEngine> screen = screenWithAFrame();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    PendingTriggers triggers;
    // Declared last, so it is destroyed before the clock, store and queue it works with, should it
    // still exist after TearDown().
    std::unique_ptr<AutomationWatcher> watcher;
};

TEST_F(AutomationWatcherTest, SettingsAreReadAtCreationAndStoredAtOnce)
{
    make();
    EXPECT_FALSE(watcher->enabled());
    EXPECT_EQ(watcher->condition(), "");
    EXPECT_EQ(watcher->status(), "");

    // Written behind the existing watcher's back: values are read when a watcher is created, so it
    // takes the second make() to pick them up. The stored text "YES" has to count as true for the
    // exposure flag.
    store->setBool("watcherEnabled", true);
    store->setString("watcherCondition", " build failed ");
    store->setString("watcherShortcutName", "Notify");
    store->setString("watcherWebhookURL", "https://example.invalid/hook");
    store->setString("watcherExposeToMCP", "YES");
    make();
    EXPECT_TRUE(watcher->enabled());
    EXPECT_EQ(watcher->condition(), " build failed ");
    EXPECT_EQ(watcher->shortcutName(), "Notify");
    EXPECT_EQ(watcher->webhookURL(), "https://example.invalid/hook");
    EXPECT_TRUE(watcher->exposeToMCP());
    EXPECT_FALSE(watcher->isRunning()) << "reading the settings starts nothing";

    watcher->setCondition("x");
    watcher->setShortcutName("");
    watcher->setWebhookURL("http://127.0.0.1/h");
    watcher->setExposeToMCP(false);
    EXPECT_EQ(store->value("watcherCondition"), QVariant("x"));
    // Clearing a setting stores an empty string; the key is not removed.
    EXPECT_EQ(store->value("watcherShortcutName"), QVariant(""));
    EXPECT_EQ(store->value("watcherWebhookURL"), QVariant("http://127.0.0.1/h"));
    EXPECT_EQ(store->value("watcherExposeToMCP"), QVariant(false));
}

TEST_F(AutomationWatcherTest, TextSettingsAreKeptToABoundedLength)
{
    make();
    // A 20 MB paste: what is kept, shown and stored is the first part of it.
    const QString pasted = QStringLiteral("c").repeated(20'000'000);
    watcher->setCondition(pasted);
    watcher->setShortcutName(pasted);
    watcher->setWebhookURL(QStringLiteral("https://example.invalid/") + pasted);
    // The limits count UTF-16 units, as QString::size() does. Each setting has its own limit, and
    // the stored value has to equal the shortened one, or the next start would bring back the long
    // paste.
    EXPECT_EQ(watcher->condition().size(), AutomationWatcher::maxConditionLength);
    EXPECT_EQ(watcher->shortcutName().size(), AutomationWatcher::maxShortcutNameLength);
    EXPECT_EQ(watcher->webhookURL().size(), AutomationWatcher::maxWebhookURLLength);
    EXPECT_EQ(store->value("watcherCondition").toString(), watcher->condition());
    EXPECT_EQ(store->value("watcherShortcutName").toString(), watcher->shortcutName());
    EXPECT_EQ(store->value("watcherWebhookURL").toString(), watcher->webhookURL());

    // A character of two UTF-16 units across the limit is left out whole, not halved.
    const QString emoji = QStringLiteral("\U0001F3A5");
    // With a limit of N, this is N - 1 letters plus two units, N + 1 in all. Cutting at N would
    // leave half of the pair, so the result is the N - 1 letters alone. The next input, N - 2
    // letters plus two units, fits exactly and keeps its emoji.
    watcher->setShortcutName(QStringLiteral("n").repeated(AutomationWatcher::maxShortcutNameLength - 1) + emoji);
    EXPECT_EQ(watcher->shortcutName(), QStringLiteral("n").repeated(AutomationWatcher::maxShortcutNameLength - 1));
    watcher->setShortcutName(QStringLiteral("n").repeated(AutomationWatcher::maxShortcutNameLength - 2) + emoji);
    EXPECT_TRUE(watcher->shortcutName().endsWith(emoji));
}

TEST_F(AutomationWatcherTest, AnUnavailableModelKeepsTheWatcherFromStarting)
{
    model->available = LanguageModel::Availability::unavailable("Requires a local model server on this computer.");
    running();
    EXPECT_EQ(watcher->status(), "Requires a local model server on this computer.");
    EXPECT_FALSE(watcher->isRunning());
    // The user's choice stays on although nothing runs; the status alone tells why.
    EXPECT_TRUE(watcher->enabled());
    EXPECT_FALSE(metricOn());
    EXPECT_TRUE(snapshotPurposes().isEmpty());
}

TEST_F(AutomationWatcherTest, OnlyNewLinesGoToTheModelAndAnUnchangedScreenCostsNoQuestion)
{
    showText("Build 41 passed\nReady");
    running(" a build failed ");
    EXPECT_EQ(watcher->status(), watching);
    EXPECT_TRUE(metricOn());
    ASSERT_EQ(model->evaluations.size(), 1u) << "the first pass runs at once";
    EXPECT_EQ(model->evaluations[0].condition, " a build failed ") << "the condition as stored";
    // A fresh loop has seen nothing yet, so the first question holds the entire screen.
    EXPECT_EQ(model->evaluations[0].text, "Build 41 passed\nReady");
    EXPECT_EQ(snapshotPurposes(), QStringList{"AI watcher"});

    advance(3.0);
    // The second pass reads the screen again and finds only known lines, which is why the question
    // count stays at one.
    EXPECT_EQ(screen->recognitions, 2);
    EXPECT_EQ(model->evaluations.size(), 1u);

    // "READY" differs from the known "Ready" only in case and has also moved to the top. Neither
    // makes it new, so "Build 42 passed" goes to the model by itself.
    showText("READY\nBuild 42 passed");
    advance(3.0);
    ASSERT_EQ(model->evaluations.size(), 2u);
    EXPECT_EQ(model->evaluations[1].text, "Build 42 passed");
    EXPECT_EQ(watcher->status(), watching);
}

TEST_F(AutomationWatcherTest, AMatchFiresEverythingAndTheCooldownRunsOnTheMonotonicClock)
{
    showText("Save changes?");
    model->answers.push_back(ConditionResult{true, "A save dialog is open."});
    // Built by hand instead of with running(), because the first pass already matches: a shortcut
    // name set after enabling would come too late for this match.
    make();
    watcher->setCondition("a save dialog");
    watcher->setShortcutName("Tell Me");
    watcher->setExposeToMCP(true);
    watcher->setEnabled(true);
    platform::VirtualClock::drainMainThread();
    // Virtual time has not moved since the match, so this is the moment the cooldown began.
    const double firedAt = clock.uptime();

    EXPECT_EQ(watcher->status(), "Matched: A save dialog is open.");
    EXPECT_EQ(log().filter("🤖 AI watcher matched: A save dialog is open.").size(), 1);
    EXPECT_EQ(screen->messages.last(), "AI watcher: A save dialog is open.");
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opener->opened[0]).queryItemValue("text", QUrl::FullyDecoded), "Save changes?");
    ASSERT_EQ(triggers.events().size(), 1u);
    const AutomationTriggerEvent& event = triggers.events().back();
    EXPECT_EQ(event.condition, "a save dialog");
    EXPECT_EQ(event.reason, "A save dialog is open.");
    EXPECT_EQ(event.text, "Save changes?");
    // The event's time has to come from the installed clock and not from the machine's. The
    // tolerance of one second leaves room for a lost fraction.
    EXPECT_LE(std::abs(event.firedAt.toMSecsSinceEpoch()
                       - std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count()),
              1000);

    // Setting the wall clock back an hour neither stretches nor ends the cooldown.
    clock.shiftWallClock(-3600);
    // Text the watcher has not seen, so only the cooldown can be the reason why nothing is asked
    // in the passes that follow.
    showText("Something new");
    const int recognitions = screen->recognitions;
    // Six passes of 3 s reach 18 s, still within the cooldown. The seventh, after the loop, comes
    // at 21 s and is the first to read the screen again.
    for (int pass = 1; pass <= 6; ++pass) {
        advance(3.0);
        EXPECT_EQ(screen->recognitions, recognitions) << "no screen is read within the cooldown";
        EXPECT_EQ(watcher->status(), "Matched: A save dialog is open.");
    }
    advance(3.0);
    EXPECT_GE(clock.uptime() - firedAt, AutomationWatcher::cooldown);
    EXPECT_EQ(screen->recognitions, recognitions + 1);
    EXPECT_EQ(watcher->status(), watching);
}

TEST_F(AutomationWatcherTest, TheModelGetsTheFirst4000CharactersAndTheEventAllOfThem)
{
    showText(QString(2500, 'a') + "\n" + QString(2499, 'b'));
    model->answers.push_back(ConditionResult{true, "Long."});
    running();
    ASSERT_EQ(model->evaluations.size(), 1u);
    // 2500 letters, one line break and 1499 letters make 4000. The screen holds 2500 + 1 + 2499 =
    // 5000 characters, and the event keeps that full length.
    EXPECT_EQ(model->evaluations[0].text, QString(2500, 'a') + "\n" + QString(1499, 'b'));
    ASSERT_EQ(triggers.events().size(), 1u);
    EXPECT_EQ(triggers.events().front().text.size(), 5000);
}

TEST_F(AutomationWatcherTest, NoMatchAndNoResultChangeTheStatusAsTheyShould)
{
    showText("one");
    model->answers.push_back(std::nullopt);
    running();
    EXPECT_EQ(watcher->status(), watching);
    EXPECT_TRUE(triggers.events().empty());

    // A failed evaluation leaves a test's outcome shown; a "no match" puts "Watching…" back.
    model->answers.push_back(ConditionResult{false, "No."});
    // The running loop and this test take their answers from the same queue. No time passes during
    // the drain, so the loop stays in its pause and the "No." goes to the test.
    auto test = watcher->testEvaluate();
    platform::VirtualClock::drainMainThread();
    EXPECT_EQ(watcher->status(), "— No match: No.");
    model->answers.push_back(std::nullopt);
    showText("two");
    advance(3.0);
    EXPECT_EQ(watcher->status(), "— No match: No.");
    // No answer is queued for this text, so the fake's default reply applies. It has to count as
    // "no match", since that is what clears the test's outcome from the status.
    showText("three");
    advance(3.0);
    EXPECT_EQ(watcher->status(), watching);
}

TEST_F(AutomationWatcherTest, WithoutAConditionOrAFrameNothingIsAsked)
{
    showText("text");
    // A condition of nothing but white space counts as none: the passes go by without even asking
    // for a frame.
    running("   \n ");
    advance(3.0);
    EXPECT_TRUE(snapshotPurposes().isEmpty());
    EXPECT_TRUE(model->evaluations.empty());

    // A changed condition takes effect in the loop already running. The next pass asks for a
    // frame, gets none and ends before any text recognition, leaving the status alone.
    watcher->setCondition("c");
    showNoFrame();
    advance(3.0);
    EXPECT_EQ(snapshotPurposes().size(), 1);
    EXPECT_EQ(screen->recognitions, 0);
    EXPECT_EQ(watcher->status(), watching);
}

TEST_F(AutomationWatcherTest, StoppingEndsTheLoopAndAStartForgetsSeenLinesAndCooldown)
{
    showText("Alarm");
    model->answers.push_back(ConditionResult{true, "Alarm shown."});
    running();
    EXPECT_TRUE(metricOn());

    watcher->setEnabled(false);
    EXPECT_EQ(watcher->status(), "");
    EXPECT_FALSE(metricOn());
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(store->value("watcherEnabled"), QVariant(false));
    const int recognitions = screen->recognitions;
    // Thirty seconds would be time for ten passes. The timer count adds that the pause was
    // cancelled at the stop and did not just run out unnoticed.
    advance(30.0);
    EXPECT_EQ(screen->recognitions, recognitions);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the pause ended with the loop";

    // The text and the time since the match are no obstacle after a restart: the seen lines and
    // the cooldown belong to one run of the loop.
    watcher->setEnabled(true);
    platform::VirtualClock::drainMainThread();
    EXPECT_TRUE(metricOn());
    ASSERT_EQ(model->evaluations.size(), 2u) << "the same line is new again, with no cooldown";
    EXPECT_EQ(model->evaluations[1].text, "Alarm");
}

TEST_F(AutomationWatcherTest, AWatcherStoppedWhileReadingTheScreenAsksNoQuestion)
{
    showText("Alarm");
    make();
    watcher->setCondition("c");
    watcher->setEnabled(true); // the first pass runs up to the reading at once
    ASSERT_EQ(screen->recognitions, 1);
    // There is deliberately no drain before this line: the reading has begun, but its result has
    // not yet been handled. When the drain delivers it, the loop has to notice the stop and not go
    // on to the model.
    watcher->setEnabled(false);
    platform::VirtualClock::drainMainThread();
    EXPECT_TRUE(model->evaluations.empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(AutomationWatcherTest, StoppingEndsTheWaitForAReadingThatNeverCompletes)
{
    // The fake keeps each reading's completion in `held` instead of finishing it, which leaves the
    // loop waiting until a test calls the entry.
    screen->holdRecognitions = true;
    showText("late text");
    make();
    watcher->setCondition("c");
    watcher->setEnabled(true);
    platform::VirtualClock::drainMainThread();
    ASSERT_EQ(screen->held.size(), 1u);
    EXPECT_TRUE(watcher->loopUnderWay());

    watcher->setEnabled(false);
    platform::VirtualClock::drainMainThread();
    // loopUnderWay() tells whether the loop has really ended, which disabling alone does not show.
    // It ends here although the reading is still outstanding.
    EXPECT_FALSE(watcher->loopUnderWay());
    // The late completion reaches a loop that is gone. It may neither resume it nor lead to a
    // question.
    screen->held[0]();
    platform::VirtualClock::drainMainThread();
    EXPECT_TRUE(model->evaluations.empty());
}

TEST_F(AutomationWatcherTest, EventsAreQueuedOnlyWhileExposedAndTheQueueKeepsTheNewest50)
{
    running();
    // Reasons "0" to "51" make 52 events for 50 places, so the two oldest drop out and "2" becomes
    // the front.
    for (int i = 0; i < 52; ++i)
        triggers.append({"c", QString::number(i), "t", QDateTime::currentDateTimeUtc()});
    ASSERT_EQ(triggers.events().size(), PendingTriggers::capacity);
    EXPECT_EQ(triggers.events().front().reason, "2");
    EXPECT_EQ(triggers.events().back().reason, "51");

    // Exposure decides only about adding to the queue. The match itself still happens, and events
    // already waiting stay until a client takes them.
    watcher->setExposeToMCP(false);
    showText("Fresh line");
    model->answers.push_back(ConditionResult{true, "Hit."});
    advance(3.0);
    EXPECT_EQ(watcher->status(), "Matched: Hit.");
    EXPECT_EQ(triggers.events().size(), PendingTriggers::capacity);
    EXPECT_EQ(triggers.events().back().reason, "51") << "nothing new queued, nothing old dropped";
    // takeAll() hands over the events and empties the queue, so the same event is not delivered
    // twice.
    EXPECT_EQ(triggers.takeAll().size(), PendingTriggers::capacity);
    EXPECT_TRUE(triggers.takeAll().empty());
}

TEST_F(AutomationWatcherTest, TheTestReportsEachOutcomeAndTouchesNothingElse)
{
    struct Case {
        const char* name;
        bool available;
        QString condition;
        bool hasFrame;
        std::optional<ConditionResult> answer;
        QString status;
        bool asksTheModel;
    };
    // The first three rows stop before the model is asked; the last three differ only in its
    // answer. That is why "Evaluating…" is expected as an intermediate status in the latter alone.
    const Case cases[] = {
        {"model unavailable", false, "c", true, std::nullopt, "The on-device model is unavailable.", false},
        {"blank condition", true, " \n", true, std::nullopt, "Enter a condition first.", false},
        {"no frame", true, "c", false, std::nullopt, "No video frame available yet.", false},
        {"no result", true, "c", true, std::nullopt, "Evaluation failed.", true},
        {"a match", true, "c", true, ConditionResult{true, "Yes."}, "✅ Match: Yes.", true},
        {"no match", true, "c", true, ConditionResult{false, "No."}, "— No match: No.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->available = c.available ? LanguageModel::Availability::availableWith("m")
                                       : LanguageModel::Availability::unavailable("The on-device model is unavailable.");
        // Assigned and not appended: the rows that ask nothing leave their answer unused, and it
        // would otherwise be handed to a later row.
        model->answers = {c.answer};
        screen->snapshot = c.hasFrame ? screenWithAFrame()->snapshot : std::nullopt;
        showText("");
        make();
        watcher->setCondition(c.condition);
        QStringList shown;
        // The connection ends with this object at the end of each round. It is declared after
        // `shown`, so it is destroyed first and no signal can reach a list that is gone.
        const QObject listening;
        QObject::connect(watcher.get(), &AutomationWatcher::statusChanged, &listening,
                         [&] { shown.append(watcher->status()); });
        auto test = watcher->testEvaluate();
        platform::VirtualClock::drainMainThread();
        EXPECT_EQ(watcher->status(), c.status);
        // The complete sequence is compared, so a status set twice or a passing wrong one fails as
        // well.
        EXPECT_EQ(shown, (c.asksTheModel ? QStringList{"Evaluating…", c.status} : QStringList{c.status}));
    }
    // The loop asks only when there are new lines, but a test the user starts gets its verdict
    // even for a screen without text.
    EXPECT_EQ(model->evaluations.back().text, "") << "an empty screen is still judged";
    // A match found by the test fires no actions: no event, no link and no message on the screen.
    EXPECT_TRUE(triggers.events().empty());
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(screen->messages.isEmpty());
}

TEST_F(AutomationWatcherTest, TheTestLeavesSeenLinesAndCooldownToTheLoop)
{
    showText("Line");
    running();
    showText("Line\nOther");
    auto test = watcher->testEvaluate();
    platform::VirtualClock::drainMainThread();
    ASSERT_EQ(model->evaluations.size(), 2u);
    EXPECT_EQ(model->evaluations[1].text, "Line\nOther") << "the test reads the whole screen";
    // The loop had seen "Line" before the test ran. If the test had marked its lines, "Other"
    // would be known too and this third question would not be asked.
    advance(3.0);
    ASSERT_EQ(model->evaluations.size(), 3u);
    EXPECT_EQ(model->evaluations[2].text, "Other") << "and marks nothing as seen";
}

TEST_F(AutomationWatcherTest, AnActionUrlNoHandlerTakesIsLoggedOncePerRun)
{
    opener->handled = false;
    running();
    watcher->setShortcutName("Ping");
    for (const char* text : {"first", "second"}) {
        showText(text);
        model->answers.push_back(ConditionResult{true, "Hit."});
        // One cooldown plus one interval takes each text past the previous match's cooldown, so
        // the second text gets a match and a link of its own.
        advance(AutomationWatcher::cooldown + AutomationWatcher::sampleInterval);
    }
    EXPECT_EQ(opener->opened.size(), 2);
    // Both links were tried and both were refused, yet a single line is logged, so a missing
    // handler does not fill the log at each match.
    EXPECT_EQ(log().filter("could not run its action").size(), 1);
}

TEST_F(AutomationWatcherTest, TheDesktopsLaterAnswerDecidesWhetherTheActionIsLogged)
{
    // The opener now keeps its answer callbacks in `heldAnswers`, as when the desktop replies only
    // after a while.
    opener->holdAnswers = true;
    running();
    watcher->setShortcutName("Ping");
    for (const char* text : {"first", "second", "third"}) {
        showText(text);
        model->answers.push_back(ConditionResult{true, "Hit."});
        advance(AutomationWatcher::cooldown + AutomationWatcher::sampleInterval);
    }
    ASSERT_EQ(opener->heldAnswers.size(), 3u);
    EXPECT_TRUE(log().filter("could not run its action").isEmpty()) << "nothing is known before the answer";
    opener->heldAnswers[0](true);
    EXPECT_TRUE(log().filter("could not run its action").isEmpty());
    // Two refusals, one line: the once-per-run rule also holds for answers that arrive later.
    opener->heldAnswers[1](false);
    opener->heldAnswers[2](false);
    EXPECT_EQ(log().filter("🤖 AI watcher could not run its action: no application here opens shortcuts: links.").size(),
              1);
    // The link carries the screen text, so neither the link nor the text may end up in the log
    // line about its failure.
    for (const QString& line : log())
        EXPECT_FALSE(line.contains("second") || line.contains("third")) << line.toStdString();
    // An answer that comes after the watcher is gone is dropped.
    opener->holdAnswers = true;
    showText("fourth");
    model->answers.push_back(ConditionResult{true, "Hit."});
    advance(AutomationWatcher::cooldown + AutomationWatcher::sampleInterval);
    ASSERT_EQ(opener->heldAnswers.size(), 4u);
    // The watcher is destroyed with one answer outstanding. Calling it afterwards must not touch
    // the watcher; the proof is that the test gets through. TearDown() copes with the missing
    // watcher.
    watcher.reset();
    opener->heldAnswers[3](false);
}

// The webhook on real sockets, with the watcher's own timing in virtual time.
class WatcherWebhookTest : public AutomationWatcherTest {
protected:
    // Leaves the shortcut name and the exposure unset, so the webhook is the one outside action of
    // the match. The address is set before enabling because the first pass fires at once. A
    // failing ASSERT leaves just this helper, not the test that called it.
    void fireWith(const QString& webhook)
    {
        showText("Disk full");
        model->answers.push_back(ConditionResult{true, "The disk is full."});
        make();
        watcher->setCondition("disk trouble");
        watcher->setWebhookURL(webhook);
        watcher->setEnabled(true);
        platform::VirtualClock::drainMainThread();
        ASSERT_EQ(watcher->status(), "Matched: The disk is full.");
    }
    tests::ScriptedHttpServer receiver;
};

TEST_F(WatcherWebhookTest, TheEventIsPostedOnceAsJsonAndTheAddressIsNeverLogged)
{
    // The receiver answers with an error status on purpose: it must lead neither to a second post
    // nor to a log line.
    receiver.answer("POST /hook?token=s3cret", {500, "{}"});
    const QString webhook = receiver.baseUrl().toString() + "/hook?token=s3cret";
    fireWith(webhook);
    // Draining the virtual clock's queue does not carry the socket traffic; the real event loop
    // has to turn until the request is in.
    ASSERT_TRUE(tests::processEventsUntil([&] { return !receiver.requests().isEmpty(); }));
    // Let a second post, if one were sent, and the answer's handling arrive.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    ASSERT_EQ(receiver.requests().size(), 1);
    const auto& request = receiver.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // keys() returns the names sorted, so this compares the exact set of fields, whatever order
    // they were sent in.
    EXPECT_EQ(body.keys(), (QStringList{"condition", "firedAt", "reason", "text"}));
    EXPECT_EQ(body.value("condition"), "disk trouble");
    EXPECT_EQ(body.value("reason"), "The disk is full.");
    EXPECT_EQ(body.value("text"), "Disk full");
    // UTC to the whole second with a final Z, such as 2001-02-03T04:05:06Z; fractions or a numeric
    // offset do not fit the pattern.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(body.value("firedAt").toString())
                    .hasMatch());
    EXPECT_FALSE(request.body.contains('\n')) << "compact";
    EXPECT_TRUE(log().filter("webhook").isEmpty()) << "an HTTP error status goes unnoticed";
    EXPECT_TRUE(log().filter("s3cret").isEmpty());
}

TEST_F(WatcherWebhookTest, TheAnswersBodyIsNotReadOnceItsStatusArrived)
{
    // An answer that would go on for 256 MiB: the event is delivered once the status line
    // is in, and nothing of the body is kept.
    constexpr qint64 endless = 256 * 1024 * 1024;
    receiver.answer("POST /hook", {200, {}, false, endless});
    fireWith(receiver.baseUrl().toString() + "/hook");
    // The stream can end early only because the poster closes the connection, so waiting for its
    // end is part of the proof.
    ASSERT_TRUE(tests::processEventsUntil([&] { return !receiver.requests().isEmpty() && receiver.streamsEnded(); }));
    // A sixteenth of the full 256 MiB. The generous bound allows for data already sitting in the
    // socket buffers when the connection closes.
    EXPECT_LT(receiver.streamedBytesSent(), 16 * 1024 * 1024);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(log().filter("webhook").isEmpty()) << "an answered post is no failure";
}

TEST_F(WatcherWebhookTest, OnlyHttpAndHttpsArePosted)
{
    const QString port = QString::number(receiver.baseUrl().port());
    // The ftp address names the receiver's own port, so a post made in spite of its scheme would
    // be seen there. The last address has an accepted scheme but no host and has to be refused as
    // well.
    for (const QString& webhook : QStringList{"ftp://127.0.0.1:" + port + "/hook", "file:///tmp/hook",
                                             "javascript:alert(1)", "http:/no-host"}) {
        SCOPED_TRACE(webhook.toStdString());
        // Each address gets a clean console and, through fireWith(), a new watcher, for which
        // "Disk full" is a new line again.
        Console::resetForTesting();
        fireWith(webhook);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(receiver.requests().isEmpty());
        EXPECT_EQ(log().filter("🤖 AI watcher webhook skipped: only http and https addresses are posted.").size(), 1);
        // The line says why the post was skipped without repeating the address, which may hold a
        // secret.
        EXPECT_TRUE(log().filter(webhook).isEmpty());
        // The loop is ended before the next round replaces the watcher, in the same order as
        // TearDown() does it.
        watcher->stop();
        platform::VirtualClock::drainMainThread();
    }
}

TEST_F(WatcherWebhookTest, ATransportFailureIsLoggedInWordsWithoutTheAddress)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString webhook = QStringLiteral("http://127.0.0.1:%1/secret-path").arg(closed.serverPort());
    // Nothing listens on the port any more, so the connection is refused at once. The port had to
    // be read while the socket was still open.
    closed.close();
    fireWith(webhook);
    ASSERT_TRUE(tests::processEventsUntil([&] { return !log().filter("webhook failed").isEmpty(); }));
    // The reason has to be in the watcher's own words; an error text taken over from the network
    // library could include the address.
    EXPECT_TRUE(log().filter("webhook failed").first().endsWith("🤖 AI watcher webhook failed: The connection was refused."));
    EXPECT_TRUE(log().filter("secret-path").isEmpty());
}

TEST_F(WatcherWebhookTest, AReceiverThatNeverAnswersTimesOutOnTheProcessClock)
{
    receiver.answer("POST /slow", {200, {}, true});
    fireWith(receiver.baseUrl().toString() + "/slow");
    // Once the request has arrived, the post is under way. Advancing the clock before that could
    // miss its time limit.
    ASSERT_TRUE(tests::processEventsUntil([&] { return !receiver.requests().isEmpty(); }));
    // With the loop stopped, moving the clock wakes no further passes. It also shows that a post
    // already sent outlives the stop and still reports its failure.
    watcher->stop();
    advance(WebhookPoster::timeoutSeconds);
    ASSERT_TRUE(tests::processEventsUntil([&] { return !log().filter("webhook failed").isEmpty(); }));
    EXPECT_TRUE(log().filter("webhook failed").first().endsWith("🤖 AI watcher webhook failed: The request timed out."));
}

} // namespace
} // namespace vidmira
