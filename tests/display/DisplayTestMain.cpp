#include "display/QtRenderContext.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <dlfcn.h>

// A widgets application whose GL contexts share, as the application's do.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Mesa unloads its software driver when the display closes, and the few bytes the
    // driver keeps for the life of the process would then be reported as leaks of unnamed
    // code. Kept loaded, they stay reachable through the driver.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    vidmira::configureVideoSurfaces();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
