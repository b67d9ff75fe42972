// A searched recording starts where the player's timeline of it starts: with its earliest channel,
// also when the lowest channel (whose file the search reads first) came up later.
#include <vexor/AvPlayApi.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "recgen/QelsWriter.h"
#include "search_support.h"
#include "win/afxwin.h"

using searchtest::TempFolder;

namespace {

class Engine : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(AVPLAY_Initialize(), 0); }
    void TearDown() override { AVPLAY_UnInitialize(); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Engine());

class Pane : public CWnd {
public:
    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), L"pane", WS_POPUP, 0, 0, 160, 120, nullptr, 0); }
};

std::vector<_tagRecGroup> Search(const std::string& day)
{
    std::vector<_tagRecGroup> groups;
    AVPLAY_SearchFile(day.c_str(), "recqels.so", &groups, [](void* g, void* user) {
        static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*static_cast<const _tagRecGroup*>(g));
    });
    return groups;
}

int64_t WallMs(const SYSTEMTIME& t) { return ((t.wHour * 60LL + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds; }

}  // namespace

TEST(SearchGroupStart, IsTheEarliestChannelStartAsThePlayerHasIt)
{
    constexpr int kFps = 10;
    struct Case {
        const char* what;
        std::vector<recgen::QelsLooseChannel> channels;
        int startSecond;  // of the group, after 10:00:00
        int endMs;        // the end the search gives, after 10:00:00
    };
    const Case cases[] = {
        // The search reads channel 1 first; channel 2 started 3 s before it.
        {"lower channel later", {{1, 3, 50}, {2, 0, 40}}, 0, 3000 + 4900},
        {"lower channel first", {{1, 0, 50}, {2, 2, 50}}, 0, 4900},
        // Channel 1 holds one picture and has no length, so channel 2 is read; channel 3 began first.
        {"earliest after the file read", {{1, 3, 1}, {2, 4, 30}, {3, 2, 60}}, 2, 4000 + 2900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tree;
        recgen::QelsLooseGroupPlan plan;
        plan.video.width = 160;
        plan.video.height = 120;
        plan.video.fps = kFps;
        plan.video.gop = kFps;
        plan.channels = c.channels;
        std::string error;
        ASSERT_EQ(recgen::WriteQelsLooseGroup(tree.Path() + "/", plan, &error).size(), c.channels.size()) << error;
        const std::vector<_tagRecGroup> groups = Search(tree.Path() + "/" + recgen::DayFolderName(2026, 12, 14) + "/");
        ASSERT_EQ(groups.size(), 1u);
        const _tagRecGroup& g = groups[0];
        ASSERT_EQ(g.nCount, static_cast<int>(c.channels.size()));
        const int64_t groupMs = WallMs(g.stStart);
        EXPECT_EQ(groupMs, (10 * 3600 + c.startSecond) * 1000LL);
        EXPECT_EQ(g.stStart.wYear, 2026);
        EXPECT_EQ(g.stStart.wDay, 14);
        EXPECT_EQ(groupMs + g.nDuration, 10 * 3600 * 1000LL + c.endMs);

        // The player's timeline of that group starts at the same moment.
        std::vector<std::unique_ptr<Pane>> panes;
        std::vector<HWND> windows;
        for (int k = 0; k < g.nCount; ++k) {
            panes.push_back(std::make_unique<Pane>());
            ASSERT_TRUE(panes.back()->Make());
            windows.push_back(panes.back()->GetSafeHwnd());
        }
        int h = 0;
        ASSERT_EQ(AVPLAY_OpenFile("recqels.so", &g, g.nChannel, windows.data(), g.nCount, nullptr, 0, 1, &h), 0);
        _tagRecFileInfo info{};
        EXPECT_EQ(AVPLAY_GetFileInfo(h, &info), 0);
        AVPLAY_CloseFile(h);
        EXPECT_EQ(WallMs(info.stStart), groupMs);
        EXPECT_EQ(info.stStart.wDay, g.stStart.wDay);
        EXPECT_GE(info.nDuration, g.nDuration) << "the list's span lies inside the player's";
        for (auto& p : panes)
            p->DestroyWindow();
    }
}
