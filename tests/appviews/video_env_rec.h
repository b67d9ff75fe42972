// Generated recordings for the playback view tests: one day with two 4-channel clips and one
// 9-channel clip (small pictures that show channel and frame number), found through the engine.
// AVI recordings: their recorders group up to sixteen channels (the .h264 family stops at eight).
#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vexor/AvPlayApi.h>

#include "DayGroups.h"
#include "RecGroupEx.h"
#include "recgen/AviWriter.h"
#include "recgen/QelsWriter.h"

namespace videotest {

constexpr int kRecWidth = 176;
constexpr int kRecHeight = 144;
constexpr int kRecFps = 25;
constexpr int kRecGop = 10;
constexpr double kClipSeconds = 6.0;
constexpr int kClipFrames = 150;

struct Recordings {
    std::string root;                    // ends with "/"
    std::string day;                     // the day folder, ends with "/"
    std::string plugin;                  // the engine's plug-in name for the tree
    std::vector<_tagRecGroupEx> groups;  // in time order: 4 channels, 4 channels, 9 channels
};

// Written once per test program; the engine is started on first use.
inline const Recordings& TheRecordings()
{
    static Recordings rec = [] {
        static QTemporaryDir dir;
        Recordings r;
        r.root = dir.path().toStdString() + "/rec/";
        recgen::AviTreePlan plan;
        plan.root = r.root;
        plan.year = 2026;
        plan.month = 12;
        plan.day = 14;
        plan.width = kRecWidth;
        plan.height = kRecHeight;
        plan.fps = kRecFps;
        plan.gop = kRecGop;
        plan.channels = 4;
        plan.clips = {{10, 0, 0, static_cast<int>(kClipSeconds), false},
                      {10, 1, 0, static_cast<int>(kClipSeconds), false}};
        std::string error;
        EXPECT_TRUE(recgen::WriteAviTree(plan, &error)) << error;
        plan.channels = 9;
        plan.clips = {{10, 2, 0, static_cast<int>(kClipSeconds), false}};
        EXPECT_TRUE(recgen::WriteAviTree(plan, &error)) << error;
        r.day = r.root + recgen::DayFolderName(2026, 12, 14) + "/";
        AVPLAY_Initialize();
        r.groups = apptest::FindDayGroups(r.root, r.day, &r.plugin);
        return r;
    }();
    return rec;
}

}  // namespace videotest
