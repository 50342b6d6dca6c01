#include "platform/process/BoundedProcess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidmira::platform {
namespace {

using End = ProcessRun::End;

ProcessRequest helper(std::vector<std::string> arguments, std::string input = {})
{
    return ProcessRequest{BOUNDED_PROCESS_HELPER, std::move(arguments), {}, std::move(input)};
}

ProcessRun run(const ProcessRequest& request, ProcessLimits limits = {})
{
    const std::atomic<bool> stop{false};
    return runBoundedProcess(request, limits, stop);
}

TEST(BoundedProcess, AWellBehavedHelperGetsItsInputAndReturnsItsOutputAndStatus)
{
    // Larger than a pipe holds, so that neither side may wait for the other to read.
    const std::string input(1 << 20, 'i');
    const ProcessRun echoed = run(helper({"echo"}, input), {10.0, std::int64_t(1) << 30, 2 << 20});
    EXPECT_EQ(echoed.end, End::exited);
    EXPECT_EQ(echoed.code, 3);
    EXPECT_EQ(echoed.output, input);

    ProcessRequest environment = helper({"environment", "VIDMIRA_TEST_SETTING"});
    environment.environment = {{"VIDMIRA_TEST_SETTING", "given"}};
    EXPECT_EQ(run(environment).output, "given");
}

TEST(BoundedProcess, EachLimitEndsTheHelper)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        ProcessLimits limits;
        End end;
    };
    const Case cases[] = {
        {"a helper that does not end", {"sleep", "60"}, {0.3, std::int64_t(1) << 30, 1024}, End::timedOut},
        {"a helper that takes too much memory", {"allocate", "400"}, {30.0, std::int64_t(100) << 20, 1024},
         End::memoryExceeded},
        {"a helper that crashes", {"crash"}, {30.0, std::int64_t(1) << 30, 1024}, End::signalled},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const ProcessRun ended = run(helper(c.arguments), c.limits);
        EXPECT_EQ(ended.end, c.end) << c.name;
        // Well before the helper would have ended by itself.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
    }
    EXPECT_EQ(run(helper({"crash"})).code, SIGSEGV);
}

TEST(BoundedProcess, OutputBeyondItsLimitIsDropped)
{
    const ProcessRun talked = run(helper({"talk", "4096"}), {30.0, std::int64_t(1) << 30, 64 * 1024});
    EXPECT_EQ(talked.end, End::exited);
    EXPECT_EQ(talked.output.size(), 64u * 1024u);
}

TEST(BoundedProcess, AStopRequestEndsTheHelper)
{
    // Asked before the run begins, as a queue that is being torn down does.
    const std::atomic<bool> stop{true};
    const auto started = std::chrono::steady_clock::now();
    const ProcessRun stopped = runBoundedProcess(helper({"sleep", "60"}), {60.0, std::int64_t(1) << 30, 1024}, stop);
    EXPECT_EQ(stopped.end, End::stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(BoundedProcess, AProgramThatCannotBeStartedSaysWhy)
{
    const ProcessRun missing = run({"/nonexistent/helper", {}, {}, {}});
    EXPECT_EQ(missing.end, End::notStarted);
    EXPECT_FALSE(missing.failure.empty());
}

} // namespace
} // namespace vidmira::platform
