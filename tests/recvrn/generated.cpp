// Recorder trees written by the generator (real H.264 pictures, drive and tones) read back
// through the searcher and the reader.
#include <cstring>

#include <gtest/gtest.h>

#include <recgen/AviWriter.h>
#include <recgen/Drive.h>

#include "RecvrnFixture.h"
#include "search/FileSearchVRN.h"

using namespace recvrn_test;

TEST(GeneratedAvi, TreeIsFoundGroupedAndRead)
{
    for (recgen::AviIndex index : {recgen::AviIndex::Absolute, recgen::AviIndex::None}) {
        SCOPED_TRACE(int(index));
        TempDir dir;
        recgen::AviTreePlan plan;
        plan.root = dir.Path();
        plan.year = 2016;
        plan.month = 5;
        plan.day = 4;
        plan.channels = 3;
        plan.width = 160;
        plan.height = 120;
        plan.index = index;
        plan.clips = {recgen::AviClipPlan{10, 15, 30, 4, false}, recgen::AviClipPlan{11, 0, 0, 2, true}};
        std::string error;
        ASSERT_TRUE(recgen::WriteAviTree(plan, &error)) << error;

        CFileSearchVRN search;
        std::vector<_tagRecGroup> groups;
        search.SearchFile((dir.Path() + "/2016-05-04/").c_str(), &groups, [](const _tagRecGroup* g, void* user) {
            static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*g);
        });
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].nCount, 3);
        EXPECT_EQ(groups[0].nDuration, 4000);
        EXPECT_EQ(groups[0].nAlarm, 0);
        EXPECT_EQ(groups[0].stStart.wDay, 4);
        EXPECT_EQ(groups[0].stStart.wHour, 10);
        EXPECT_EQ(groups[0].stStart.wSecond, 30);
        EXPECT_EQ(groups[1].nDuration, 2000);
        EXPECT_EQ(groups[1].nAlarm, 1);

        CFileH264 file;
        ASSERT_EQ(file.Open(groups[0].szFile[2], 2, 0, 0, 0), 0);
        // A key frame every second: listed at open from the index; without one the list grows as
        // the file is read front to back.
        if (index != recgen::AviIndex::None) {
            EXPECT_EQ(file.IFrames().size(), 4u);
        }
        int counts[4] = {};
        const std::vector<Frame> frames = ReadAll(file);
        EXPECT_EQ(file.IFrames().size(), 4u);
        for (const Frame& f : frames) {
            ASSERT_GE(f.nType, 0);
            ASSERT_LE(f.nType, 3);
            ++counts[f.nType];
            if (f.nType == REC_FRAME_KEY_VIDEO) {
                const uint8_t sps[5] = {0, 0, 0, 1, 0x67};
                ASSERT_GE(f.data.size(), 5u);
                EXPECT_EQ(memcmp(f.data.data(), sps, 5), 0);
            }
            if (f.nType == REC_FRAME_AUDIO) {
                EXPECT_EQ(f.data.size(), 4u + 2u * 8000u / 25u);  // 16-bit samples of one frame time
            }
        }
        EXPECT_EQ(counts[REC_FRAME_KEY_VIDEO], 4);
        EXPECT_EQ(counts[REC_FRAME_VIDEO], 96);
        EXPECT_EQ(counts[REC_FRAME_AUDIO], 100);
        EXPECT_EQ(counts[REC_FRAME_INFO], 4);
        _tagTerminalInfo term{};
        file.GetTerminalInfo(&term);
        EXPECT_STREQ(term.szInfo[2], "KV-2016");
    }
}

// The generator can fill bytes 44 and 45 of the information chunk, which the format leaves
// undefined: the reader gives the same 72-byte frame whatever a recorder puts there.
TEST(GeneratedAvi, UndefinedInformationBytesGiveNoInputBlock)
{
    for (bool bInputs : {true, false}) {
        SCOPED_TRACE(bInputs);
        TempDir dir;
        recgen::AviTreePlan plan;
        plan.root = dir.Path();
        plan.channels = 1;
        plan.width = 160;
        plan.height = 120;
        plan.fps = 10;
        plan.gop = 10;
        plan.inputs = bInputs;
        plan.clips = {recgen::AviClipPlan{10, 0, 0, 8, false}};
        std::string error;
        ASSERT_TRUE(recgen::WriteAviTree(plan, &error)) << error;

        CFileH264 file;
        ASSERT_EQ(file.Open((dir.Path() + "/2016-12-20/" + recgen::MakeAviRecordingName(10, 0, 0, false, 0)).c_str(), 0,
                            0, 0, 0),
                  0);
        int nInfos = 0;
        for (const Frame& f : ReadAll(file)) {
            if (f.nType != REC_FRAME_INFO) continue;
            ++nInfos;
            _tagBFrame frame{};
            ASSERT_LE(f.data.size(), sizeof frame);
            memcpy(&frame, f.data.data(), f.data.size());
            EXPECT_EQ(frame.wFlags, BFRAME_GPS | BFRAME_SENSOR);
            EXPECT_EQ(frame.wLength, 72);
            EXPECT_EQ(f.data.size(), 72u);
        }
        EXPECT_EQ(nInfos, 8);
    }
}
