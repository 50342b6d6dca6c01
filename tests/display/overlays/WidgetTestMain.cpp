#include <QApplication>

#include <gtest/gtest.h>

// Widget tests need a widget application object (they run under the suite's X server).
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
