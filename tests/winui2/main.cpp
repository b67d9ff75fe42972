// One QApplication for the tests of the common controls and system services, on the offscreen
// platform. A child process started by a test runs its own role instead of the tests.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

#include "Support.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--child-role") == 0) {
            return RunChildRole(argv[i + 1], argc - i - 2, argv + i + 2);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
