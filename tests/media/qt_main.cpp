#include <gtest/gtest.h>

// The readers' tests get the application object of the Qt Gui their library
// links; tests of widgets get the one widgets need.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using Application = QApplication;
#else
#include <QGuiApplication>
using Application = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    return RUN_ALL_TESTS();
}
