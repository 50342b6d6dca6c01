#include "platform/desktop/SessionBusAddress.h"
#include "tests/support/KeepGlDriverLoaded.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // The main window's content shows its video through GL.
    vidmira::testing::keepGlDriverLoaded();
    // A test process asks the session bus only for what the suite gives it (scripts/test runs a
    // bus of its own); without one it must not launch one.
    vidmira::platform::settleSessionBusAddress();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
