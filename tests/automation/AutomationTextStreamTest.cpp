#include "automation/AutomationMethodTable.h"
#include "tests/automation/TaskOutcome.h"
#include "tests/automation/TextScreenFixture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vidmira;
using tests::TaskOutcome;

namespace {

// The text stream over the socket's method table, in virtual time: a still screen whose
// recognised text the test sets, and whose fingerprint it moves to show a changed frame.
class TextStreamTest : public tests::TextScreenFixture {
protected:
    QJsonObject call(const QString& method, const QByteArray& params = "{}")
    {
        TaskOutcome<QJsonValue> outcome;
        auto running = tests::recordOutcome(
            AutomationMethodTable::execute(*service, method, QJsonDocument::fromJson(params).object()), outcome);
        for (int step = 0; step < 100 && !outcome.finished; ++step)
            run(0.05);
        EXPECT_TRUE(outcome.finished) << method.toStdString();
        if (outcome.error)
            return {{"error", *outcome.error}};
        return outcome.value.value_or(QJsonValue()).toObject();
    }
    // Moves virtual time in small steps so every pass runs at its own moment.
    void run(double seconds)
    {
        for (double left = seconds; left > 1e-9; left -= 0.05) {
            clock.advance(std::min(0.05, left));
            platform::VirtualClock::drainMainThread();
        }
    }
    void changeFrame()
    {
        for (auto& sample : capture->snapshot->fingerprint)
            sample = static_cast<std::uint8_t>(sample == 70 ? 120 : 70);
    }
    static QJsonObject polled(bool active, const QString& text, int count, int total)
    {
        return {{"active", active}, {"newText", text}, {"newLineCount", count}, {"totalLineCount", total}};
    }
};

} // namespace

TEST_F(TextStreamTest, HandsOutEachNewLineOnceUntilANewStart)
{
    screenText = "Login\nPassword:";
    capture->holdRecognitions = true;
    EXPECT_EQ(call("start_text_stream", R"({"apply_capture_area":false})").value("message"),
              "Text stream started. Poll poll_text_stream for new lines; stop_text_stream when done.");
    EXPECT_EQ(call("poll_text_stream"), polled(true, "", 0, 0)) << "before the first recognition ends";
    run(0.1);
    ASSERT_EQ(capture->held.size(), 1u);
    ASSERT_FALSE(capture->snapshotRequests.empty());
    EXPECT_FALSE(capture->snapshotRequests.back().applyingCaptureArea);
    EXPECT_EQ(capture->snapshotRequests.back().purpose, "automation text stream");
    capture->holdRecognitions = false;
    std::exchange(capture->held, {}).front()();
    run(0.1);
    EXPECT_EQ(call("poll_text_stream"), polled(true, "Login\nPassword:", 2, 2));
    EXPECT_EQ(call("poll_text_stream"), polled(true, "", 0, 2)) << "a second poll gets only later lines";

    // A line that leaves and comes back, even in another case and spacing, stays handed out.
    screenText = "Welcome  back";
    changeFrame();
    run(2.0);
    screenText = "login\nWELCOME back\nInbox (3)";
    changeFrame();
    run(2.0);
    EXPECT_EQ(call("poll_text_stream"), polled(true, "Welcome  back\nInbox (3)", 2, 4));

    // A new start drops what was not polled and counts afresh: old lines come out again.
    screenText = "Late line";
    changeFrame();
    run(2.0);
    screenText = "Login";
    call("start_text_stream");
    run(0.1);
    EXPECT_EQ(call("poll_text_stream"), polled(true, "Login", 1, 1));
}

TEST_F(TextStreamTest, RecognisesAStillScreenEveryTenSecondsAndAChangingOneEachPass)
{
    screenText = "Still";
    call("start_text_stream");
    run(30.5);
    EXPECT_EQ(capture->recognitions, 4) << "at 0, 10, 20 and 30 s";
    capture->recognitions = 0;
    for (int pass = 0; pass < 5; ++pass) {
        changeFrame();
        run(2.0);
        call("poll_text_stream");
    }
    EXPECT_EQ(capture->recognitions, 5);

    // Passes without a frame gather nothing and the stream runs on.
    capture->snapshot.reset();
    capture->recognitions = 0;
    run(10.0);
    EXPECT_EQ(capture->recognitions, 0);
    EXPECT_EQ(call("poll_text_stream").value("active"), true);
}

TEST_F(TextStreamTest, StopsAfterNinetySecondsWithoutAPollKeepingItsLines)
{
    preferences().setAutomationShowsActivity(true);
    screenText = "Kept line";
    call("start_text_stream");
    EXPECT_EQ(service->activityDescription(), QStringLiteral("Streaming text"));
    EXPECT_EQ(Metrics::formattedMetrics().size(), 1);
    // Setting the wall clock back or forward does not stretch or end the idle limit.
    clock.shiftWallClock(-3600);
    run(89.0);
    clock.shiftWallClock(7200);
    run(0.5);
    EXPECT_TRUE(service->textStreamActive());
    run(5.5);
    EXPECT_FALSE(service->textStreamActive());
    EXPECT_TRUE(Console::recentLogLines(15).last().endsWith(
        "] Automation text stream auto-stopped after 90s without a poll."));
    EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
    EXPECT_FALSE(service->isActive());
    EXPECT_FALSE(service->activityDescription());
    EXPECT_EQ(call("poll_text_stream"), polled(false, "Kept line", 1, 1));
    EXPECT_EQ(call("stop_text_stream").value("message"), "No text stream was running.");
}

TEST_F(TextStreamTest, APollKeepsTheStreamAlive)
{
    call("start_text_stream");
    for (int minute = 0; minute < 4; ++minute) {
        run(60.0);
        call("poll_text_stream");
    }
    EXPECT_TRUE(service->textStreamActive());
}

TEST_F(TextStreamTest, TheReadSwitchEndsTheStreamAtItsNextPassWithoutALogLine)
{
    call("start_text_stream");
    run(1.0);
    const QStringList logBefore = Console::recentLogLines(15);
    preferences().setAutomationReadAccessEnabled(false);
    run(2.0);
    EXPECT_FALSE(service->textStreamActive());
    EXPECT_EQ(Console::recentLogLines(15), logBefore);
    EXPECT_EQ(call("poll_text_stream").value("error"), "Automation read access is disabled in Vidmira Settings.");
    EXPECT_EQ(call("stop_text_stream").value("error"), "Automation read access is disabled in Vidmira Settings.");
}

TEST_F(TextStreamTest, StoppingLeavesAnotherOperationsIndicatorAndDropsALateRecognition)
{
    preferences().setAutomationShowsActivity(true);
    screenText = "Never handed out";
    capture->holdRecognitions = true;
    call("start_text_stream");
    run(0.1);
    ASSERT_EQ(capture->held.size(), 1u);
    // Another operation shows its own text while it waits for a frame that does not come.
    capture->snapshot.reset();
    TaskOutcome<QJsonValue> other;
    auto waiting = tests::recordOutcome(AutomationMethodTable::execute(*service, "capture_frame", {}), other);
    run(0.1);
    ASSERT_EQ(service->activityDescription(), QStringLiteral("Capturing frame"));
    EXPECT_EQ(call("stop_text_stream").value("message"), "Text stream stopped.");
    EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
    EXPECT_EQ(service->activityDescription(), QStringLiteral("Capturing frame"));
    EXPECT_TRUE(service->isActive());
    std::exchange(capture->held, {}).front()();
    run(7.0);
    EXPECT_TRUE(other.finished);
    EXPECT_EQ(call("poll_text_stream"), polled(false, "", 0, 0));
    EXPECT_EQ(capture->recognitions, 1) << "a stopped stream makes no more passes";
}

TEST_F(TextStreamTest, AnotherOperationClearsTheSharedIndicatorWhileTheStreamRunsOn)
{
    preferences().setAutomationShowsActivity(true);
    call("start_text_stream");
    call("list_capture_devices");
    EXPECT_FALSE(service->isActive());
    EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
    EXPECT_EQ(call("poll_text_stream").value("active"), true);
}

TEST_F(TextStreamTest, ARecognitionThatNeverAnswersIsGivenUpSoTheIdleStopStillComes)
{
    capture->recognitionHangs = true;
    call("start_text_stream");
    run(119.0);
    EXPECT_TRUE(service->textStreamActive()) << "the pass still waits for its recognition";
    run(4.0);
    EXPECT_FALSE(service->textStreamActive());
    const QString log = Console::recentLogLines(15).join('\n');
    EXPECT_TRUE(log.contains("] Automation text stream: text recognition did not answer within 120 s.")) << log.toStdString();
    EXPECT_TRUE(log.contains("] Automation text stream auto-stopped after 90s without a poll.")) << log.toStdString();
}

TEST_F(TextStreamTest, AGivenUpRecognitionIsCancelledAndNoOtherStartsBeforeItEnds)
{
    screenText = "Slow screen";
    capture->holdRecognitions = true;
    call("start_text_stream");
    run(0.1);
    ASSERT_EQ(capture->held.size(), 1u);
    // Polled all along, so only the give-up could end a pass; ten minutes pass.
    for (int minute = 0; minute < 10; ++minute) {
        run(60.0);
        EXPECT_EQ(call("poll_text_stream").value("active"), true);
    }
    EXPECT_EQ(capture->recognitions, 1) << "no second recognition behind the outstanding one";
    ASSERT_EQ(capture->requests.size(), 1u);
    EXPECT_TRUE(capture->requests.front()->isCancelled());

    // Once it has ended, the next pass recognises again, and its lines come in.
    capture->holdRecognitions = false;
    std::exchange(capture->held, {}).front()();
    run(2.1);
    EXPECT_EQ(capture->recognitions, 2);
    EXPECT_EQ(call("poll_text_stream"), polled(true, "Slow screen", 1, 1));
}

TEST_F(TextStreamTest, StoppingCancelsTheOutstandingRecognition)
{
    capture->holdRecognitions = true;
    call("start_text_stream");
    run(0.1);
    ASSERT_EQ(capture->requests.size(), 1u);
    EXPECT_FALSE(capture->requests.front()->isCancelled());
    call("stop_text_stream");
    EXPECT_TRUE(capture->requests.front()->isCancelled());
    // A new stream waits for it before it asks again.
    call("start_text_stream");
    run(5.0);
    EXPECT_EQ(capture->recognitions, 1);
    std::exchange(capture->held, {}).front()();
    run(2.1);
    EXPECT_EQ(capture->recognitions, 2);
}
