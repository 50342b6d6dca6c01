#include "display/overlays/TransientMessageLayout.h"

#include <gtest/gtest.h>

using namespace vidmira;

TEST(TransientMessageLayoutTest, OnlyTheMessagesOwnLineBreaksAndAtMostTwoLines)
{
    struct Case {
        QString message;
        QStringList lines;
    };
    const Case cases[] = {
        {"Watcher matched", {"Watcher matched"}},
        {"one\ntwo", {"one", "two"}},
        {"one\ntwo\nthree\nfour", {"one", "two"}},
        {"one\r\ntwo\rthree", {"one", "two"}},
        {"", {""}},
        {"a very long line that is never wrapped however narrow the video is",
         {"a very long line that is never wrapped however narrow the video is"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transientMessageLines(c.message), c.lines) << c.message.toStdString();
}

TEST(TransientMessageLayoutTest, CentredSixtyFourAboveTheBottomAndAtMostEightyPercentWide)
{
    struct Case {
        const char* what;
        QSize host;
        QSize label;
        QRect frame;
    };
    const Case cases[] = {
        {"a short label", {1280, 720}, {200, 18}, {(1280 - 236) / 2, 720 - 64 - 40, 236, 40}},
        {"two lines", {1280, 720}, {300, 38}, {(1280 - 336) / 2, 720 - 64 - 60, 336, 60}},
        {"a label wider than the video", {1280, 720}, {2000, 18}, {128, 616, 1024, 40}},
        {"an odd host width", {1001, 500}, {100, 18}, {432, 396, 136, 40}},
        {"a host without width", {0, 300}, {100, 18}, {0, 196, 0, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transientMessageFrame(c.host, c.label), c.frame) << c.what;
}
