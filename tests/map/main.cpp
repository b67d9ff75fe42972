// Test entry of the map tests: an off-screen Qt application made as the program makes it (no shared
// OpenGL context), Marble's web parts able to start as root, and the map's caches in a temporary
// folder.
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    QTemporaryDir home;
    if (home.isValid()) {
        const std::string data = home.path().toStdString() + "/data";
        const std::string cache = home.path().toStdString() + "/cache";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
