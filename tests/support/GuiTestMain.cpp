#include "platform/desktop/SessionBusAddress.h"
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
#ifdef VIDMIRA_OFFSCREEN_TESTS
    // These tests only paint images: no X server, so nothing depends on one being there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // A test process asks the session bus only for what the suite gives it (scripts/test runs a
    // bus of its own); without one it must not launch one.
    vidmira::platform::settleSessionBusAddress();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
