// The engine and the map library started once for a test program that plays recordings in the
// program's windows, and stopped after its last test.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cstdlib>

#include <corda.h>
#include <vexor/AvPlayApi.h>

namespace apptest {

class EngineAndMap : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Marble's web engine refuses to start as root with its sandbox (CI runs as root).
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ASSERT_EQ(AVPLAY_Initialize(), 0);
        ASSERT_EQ(MAP_Initialize(), MAP_OK);
    }
    void TearDown() override
    {
        MAP_UnInitialize();
        AVPLAY_UnInitialize();
        // The map's web parts are deleted later: let that happen before the program ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace apptest
