// Test program of the engine: an offscreen Qt application (the video surfaces and the window
// handles need one) in a home of its own, and the recordings written once per run.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "TestHome.h"

namespace enginetest {
void InstallRecordingEnvironment();
}

int main(int argc, char** argv)
{
    TestHome home;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    enginetest::InstallRecordingEnvironment();
    return RUN_ALL_TESTS();
}
