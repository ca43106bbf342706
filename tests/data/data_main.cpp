#include <QGuiApplication>

#include <gtest/gtest.h>

// Text documents need a GUI application for their fonts; no window is shown.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
