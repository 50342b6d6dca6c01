#include "display/QtRenderContext.h"
#include "tests/support/KeepGlDriverLoaded.h"

#include <QApplication>

#include <gtest/gtest.h>


// A widgets application whose GL contexts share, as the application's do.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    vidmira::testing::keepGlDriverLoaded();
    vidmira::configureVideoSurfaces();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
