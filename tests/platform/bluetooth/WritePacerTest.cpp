#include "platform/bluetooth/WritePacer.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vidmira::platform {
namespace {

QByteArray report(int n)
{
    return QByteArray(15, char(n));
}

// "c3": write 3 goes without response, "r3" with, "R3" with the owner's response.
QStringList shown(const std::vector<WritePacer::Write>& writes)
{
    QStringList lines;
    for (const auto& write : writes)
        lines << (write.ownersResponse ? QStringLiteral("R") : write.withResponse ? QStringLiteral("r") : QStringLiteral("c"))
                     + QString::number(int(write.value[0]));
    return lines;
}

TEST(WritePacerTest, EveryFourthWriteAsksForAnAnswerThatFreesItAndAllBeforeIt)
{
    WritePacer pacer;
    for (int n = 1; n <= 8; ++n) {
        ASSERT_TRUE(pacer.hasRoom()) << n;
        pacer.submit(report(n), WriteType::withoutResponse);
    }
    EXPECT_EQ(shown(pacer.take()), (QStringList{"c1", "c2", "c3", "r4", "c5", "c6", "c7", "c8"}));
    EXPECT_EQ(pacer.inFlight(), 8u);
    EXPECT_FALSE(pacer.hasRoom()) << "eight are on their way and none is known to have arrived";
    EXPECT_TRUE(pacer.take().empty());

    const auto answer = pacer.answered();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ownersResponse) << "the owner asked for none";
    EXPECT_TRUE(answer->roomAgain) << "the owner was told to wait";
    EXPECT_EQ(pacer.inFlight(), 4u) << "five to eight are not yet known to have arrived";
    EXPECT_FALSE(pacer.answered()) << "no other write with response is out";

    ASSERT_TRUE(pacer.hasRoom());
    pacer.submit(report(9), WriteType::withoutResponse);
    EXPECT_EQ(shown(pacer.take()), (QStringList{"r9"}));
    ASSERT_TRUE(pacer.answered());
    EXPECT_EQ(pacer.inFlight(), 0u);
    // Room was never lacking since the last answer: no word to the owner.
    pacer.submit(report(10), WriteType::withoutResponse);
    pacer.take();
    EXPECT_EQ(pacer.inFlight(), 1u);
}

TEST(WritePacerTest, TheOwnersWriteWithResponseWaitsItsTurnAndEverythingAfterItWaitsToo)
{
    WritePacer pacer;
    for (int n = 1; n <= 4; ++n)
        pacer.submit(report(n), WriteType::withoutResponse);
    pacer.submit(report(5), WriteType::withResponse);
    pacer.submit(report(6), WriteType::withoutResponse);
    EXPECT_EQ(shown(pacer.take()), (QStringList{"c1", "c2", "c3", "r4"}));
    EXPECT_EQ(pacer.inFlight(), 6u) << "waiting writes count too";

    auto answer = pacer.answered();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ownersResponse);
    EXPECT_FALSE(answer->roomAgain) << "the owner was never told to wait";
    EXPECT_EQ(shown(pacer.take()), (QStringList{"R5", "c6"}));
    answer = pacer.answered();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ownersResponse) << "this answer is the owner's";
    EXPECT_EQ(pacer.inFlight(), 1u);

    // With none out, the owner's write goes at once and stands for the ones before it.
    pacer.submit(report(7), WriteType::withResponse);
    EXPECT_EQ(shown(pacer.take()), (QStringList{"R7"}));
    ASSERT_TRUE(pacer.answered());
    EXPECT_EQ(pacer.inFlight(), 0u);
}

TEST(WritePacerTest, AnEndedLinkHasNothingInFlight)
{
    WritePacer pacer;
    for (int n = 1; n <= 8; ++n)
        pacer.submit(report(n), WriteType::withoutResponse);
    pacer.submit(report(9), WriteType::withResponse);
    pacer.take();
    EXPECT_FALSE(pacer.hasRoom());
    pacer.reset();
    EXPECT_EQ(pacer.inFlight(), 0u);
    EXPECT_TRUE(pacer.hasRoom());
    EXPECT_FALSE(pacer.answered());
    EXPECT_TRUE(pacer.take().empty());
    // The next link starts counting afresh.
    for (int n = 1; n <= 4; ++n)
        pacer.submit(report(n), WriteType::withoutResponse);
    EXPECT_EQ(shown(pacer.take()), (QStringList{"c1", "c2", "c3", "r4"}));
}

} // namespace
} // namespace vidmira::platform
