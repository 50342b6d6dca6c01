#include <QApplication>

#include <gtest/gtest.h>

// Widget tests need a widget application object (they run under the suite's X server);
// listing them for ctest needs no display.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
