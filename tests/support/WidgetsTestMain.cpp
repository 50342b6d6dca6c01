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
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
