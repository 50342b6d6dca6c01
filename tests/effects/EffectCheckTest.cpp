/*
 * Checks how the outcome of a helper run becomes a verdict, and how EffectSourceChecker hands
 * checks to another thread and brings the answers back. The first part feeds made-up process runs
 * to verdictOfEffectCheck(), so no helper is started. The second gives the checker a lambda in
 * place of the real check and runs the event loop until the callbacks have come. Values written by
 * the check are read on the main thread, so they are atomic or guarded by a mutex.
 */
#include "effects/EffectCheck.h"
#include "effects/EffectSourceChecks.h"
#include "tests/support/EventLoopWait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace vidmira {
namespace {

using End = platform::ProcessRun::End;
using Kind = EffectCheckVerdict::Kind;

// Builds a finished run. The failure text is set on every run, though just the one that was not
// started should show it, so a verdict that used it elsewhere would fail its case. The code is the
// exit status or the signal number, depending on the end.
platform::ProcessRun ran(End end, const QByteArray& output = {}, int code = 0)
{
    platform::ProcessRun run;
    run.end = end;
    run.code = code;
    run.output = output.toStdString();
    run.failure = "No such file or directory";
    return run;
}

TEST(EffectCheck, TheVerdictFollowsWhatTheHelperWroteAndHowItEnded)
{
    const QByteArray compiled = effectCheckCompiledLine();
    struct Case {
        const char* name;
        platform::ProcessRun run;
        EffectCheckVerdict verdict;
    };
    // What was written before the end decides the verdict. A crash without the compiled line is
    // the compiler's, with it the driver's; a timeout is likewise a compile failure or a frame
    // that is too slow. A drawn line settles the matter even if the process crashes afterwards.
    // The frame limit itself still passes, and 3.456 s is reported as 3.46 s.
    const Case cases[] = {
        {"a quick frame", ran(End::exited, compiled + effectCheckDrawnLine(0.04)), {}},
        {"a frame at the limit", ran(End::exited, compiled + effectCheckDrawnLine(effectCheckFrameLimitSeconds)), {}},
        {"a verdict before a crash on the way out", ran(End::signalled, compiled + effectCheckDrawnLine(0.04), 11), {}},
        {"a slow frame", ran(End::exited, compiled + effectCheckDrawnLine(3.456)),
         {Kind::tooSlow, "Drawing one 1920 × 1080 frame takes about 3.46 s; an effect may take at most 1 s."}},
        {"a compiler log", ran(End::exited, effectCheckCompileFailureLine("0:12(3): error: syntax error")),
         {Kind::compileFailure, "0:12(3): error: syntax error"}},
        {"no effectMain", ran(End::exited, effectCheckNoEffectMainLine()), {Kind::noEffectMain, {}}},
        {"a crashed compiler", ran(End::signalled, {}, 11), {Kind::compileFailure, "The shader compiler crashed on this source."}},
        {"a compiler that stopped on its own", ran(End::exited, {}, 1),
         {Kind::compileFailure, "The shader compiler crashed on this source."}},
        {"a crash while drawing", ran(End::signalled, compiled, 11),
         {Kind::compileFailure, "The GL driver crashed drawing the effect."}},
        {"a compiler that does not end", ran(End::timedOut),
         {Kind::compileFailure, "The shader compiler did not finish within 10 s."}},
        {"a frame that does not end", ran(End::timedOut, compiled),
         {Kind::tooSlow, "Drawing one 1920 × 1080 frame did not end within 10 s."}},
        {"a compiler that grows without bound", ran(End::memoryExceeded),
         {Kind::compileFailure, "The shader compiler needed more than 1 GiB of memory."}},
        {"a helper that cannot start", ran(End::notStarted),
         {Kind::compileFailure, "The effect could not be checked: No such file or directory"}},
        {"garbage", ran(End::exited, "{\"verdict\": 7}\nnot json\n"), {Kind::compileFailure, "The shader compiler crashed on this source."}},
    };
    for (const Case& c : cases) {
        const EffectCheckVerdict verdict = verdictOfEffectCheck(c.run);
        EXPECT_EQ(verdict.kind, c.verdict.kind) << c.name;
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(verdict.description.toStdString(), c.verdict.description.toStdString()) << c.name;
    }
}

TEST(EffectSourceChecker, EachTextIsCheckedOnceOffTheMainThreadAndAnsweredOnIt)
{
    std::mutex lock;
    QStringList checked;
    std::atomic<bool> offMain{true};
    QThread* const main = QThread::currentThread();
    EffectSourceChecker checker([&](const QString& source, const std::atomic<bool>&) {
        // Stays false once a check has run on the main thread, so one look at the end covers both
        // checks.
        offMain = offMain && QThread::currentThread() != main;
        std::lock_guard guard(lock);
        checked.append(source);
        return source == QLatin1String("bad") ? EffectCheckVerdict{Kind::compileFailure, "log"} : EffectCheckVerdict{};
    });
    // Asking for a known verdict does not start a check; nothing has been checked yet, so there is
    // none.
    EXPECT_EQ(checker.knownVerdict("good"), std::nullopt);
    std::vector<std::pair<QString, EffectCheckVerdict>> answers;
    bool answeredOnMain = true;
    const auto record = [&](const QString& source) {
        // The source is copied because the callback runs after record() has returned; the rest
        // refers to locals of the test, which live until the end.
        return [&, source](const EffectCheckVerdict& verdict) {
            answeredOnMain = answeredOnMain && QThread::currentThread() == main;
            answers.emplace_back(source, verdict);
        };
    };
    // The same text asked for twice while its check runs waits for that one check.
    checker.check("good", record("good"));
    // The check may still be waiting or running, but its answer cannot have been delivered: that
    // needs the event loop, which has not run yet.
    checker.check("good", record("good"));
    checker.check("bad", record("bad"));
    // Three requests bring three answers, though just two checks run.
    ASSERT_TRUE(tests::processEventsUntil([&] { return answers.size() == 3; }));
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(answeredOnMain);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(checked, (QStringList{"good", "bad"}));
    }
    EXPECT_EQ(checker.knownVerdict("good"), EffectCheckVerdict{});
    EXPECT_EQ(checker.knownVerdict("bad"), (EffectCheckVerdict{Kind::compileFailure, "log"}));

    // Known, a verdict is given at once and costs no second check.
    bool atOnce = false;
    checker.check("bad", [&](const EffectCheckVerdict& verdict) { atOnce = verdict.kind == Kind::compileFailure; });
    // No events are processed in between, so the callback must have run inside check().
    EXPECT_TRUE(atOnce);
    std::lock_guard guard(lock);
    EXPECT_EQ(checked.size(), 2);
}

TEST(EffectSourceChecker, ACheckThatFailsStillAnswersWithAReason)
{
    // The return type is spelled out because a lambda that just throws would be deduced as void.
    EffectSourceChecker checker([](const QString&, const std::atomic<bool>&) -> EffectCheckVerdict {
        throw std::runtime_error("no pipe could be made");
    });
    std::optional<EffectCheckVerdict> answer;
    checker.check("any", [&](const EffectCheckVerdict& verdict) { answer = verdict; });
    ASSERT_TRUE(tests::processEventsUntil([&] { return answer.has_value(); }));
    // The exception becomes a verdict made of a fixed opening and its what() text. Without that,
    // the caller would wait for an answer that never comes.
    EXPECT_EQ(*answer, (EffectCheckVerdict{Kind::compileFailure, "The effect could not be checked: no pipe could be made"}));
}

TEST(EffectSourceChecker, EndingItStopsTheRunningCheck)
{
    // Declared outside the block so that they outlive the checker, whose check writes to them
    // while it is being ended.
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    {
        EffectSourceChecker checker([&](const QString&, const std::atomic<bool>& stop) {
            started = true;
            // As the helper's runner does: it ends once it is told to (bounded).
            for (int i = 0; i < 3000 && !stop; ++i)
                QThread::msleep(10);
            sawStop = stop.load();
            return EffectCheckVerdict{};
        });
        checker.check("slow", [](const EffectCheckVerdict&) {});
        // Ending the checker before the check has begun would not show that a running one is
        // stopped.
        ASSERT_TRUE(tests::processEventsUntil([&] { return started.load(); }));
    }
    // Reading this right after the block relies on the destructor waiting for the check to return;
    // signalling the stop alone would not be enough.
    EXPECT_TRUE(sawStop);
}

} // namespace
} // namespace vidmira
