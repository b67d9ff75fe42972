// Test entry of the map tests: an off-screen Qt application made as the program makes it (no shared
// OpenGL context), Marble's web parts able to start as root, and the map's caches in a home of its
// own.
#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv)
{
    TestHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
