// One QApplication for the tests of the common controls and system services, on the offscreen
// platform, in a home of their own. A child process started by a test runs its own role instead of
// the tests, in the home and XDG folders the test gave it.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "Support.h"
#include "TestHome.h"

int main(int argc, char** argv)
{
    int role = 0;
    for (int i = 1; i + 1 < argc && role == 0; ++i) {
        if (std::strcmp(argv[i], "--child-role") == 0) role = i;
    }
    std::optional<TestHome> home;
    if (role == 0) home.emplace();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (role != 0) return RunChildRole(argv[role + 1], argc - role - 2, argv + role + 2);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
