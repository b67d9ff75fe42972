// One QApplication per test program, on the offscreen platform, in a home of its own; windows
// closing must not end it.
#include <QApplication>

#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv)
{
    TestHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The map's web engine refuses to start as root with its sandbox (CI runs as root).
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
