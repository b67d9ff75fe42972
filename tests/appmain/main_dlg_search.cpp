// The main window searching generated recorder trees through the real engine: the days found, the
// first day selected and its groups shown as rows; another day's folder searched with the days
// kept; groups known by identity when a list is cut; stale messages and a second search.
#include "KorvaneDlg.h"

#include "DlgPanelVideo.h"

#include <vexor/AvPlayApi.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <fstream>

#include <gtest/gtest.h>

#include "CommonFunc.h"
#include "DlgSearchFile.h"
#include "config_driver.h"
#include "Language.h"
#include "main_dlg_support.h"
#include "search_support.h"
#include "win/text.h"

using namespace searchtest;
using namespace maintest;

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(AVPLAY_Initialize(), 0); }
    void TearDown() override { AVPLAY_UnInitialize(); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment());

class MainDlgSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteStandardTree(m_tree.Path()));
        CSetting::GetInstance()->LoadSettings(L"korvane");
        ASSERT_TRUE(m_dlg.Create(CKorvaneDlg::IDD, nullptr));
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd() != nullptr) m_dlg.DestroyWindow();
    }
    // Waits until the search and the list build have ended (the loading popup is hidden again).
    bool Settle()
    {
        return PumpUntil([&] { return !m_dlg.IsLoadingVisible(); }, 30000) && Flush();
    }
    bool Flush()
    {
        if (m_log.GetSafeHwnd() == nullptr && !m_log.Make()) return false;
        return m_log.Flush();
    }
    // The shown list: start, channels and alarm types of each group.
    std::vector<std::string> Rows() { return RowsOf(m_dlg); }
    std::vector<std::string> Days() { return DaysOf(m_dlg); }
    std::string Root() const { return m_tree.Path() + "/"; }
    void ClickDay(int index) { maintest::ClickDay(m_dlg, index); }

    ScopedHome m_home;
    TempFolder m_tree;
    CMainApp m_app{&m_dlg};
    BoxRecorder m_boxes;
    CKorvaneDlg m_dlg;
    CMessageLog m_log;
};

std::string Row(const char* start, int channels, const std::string& alarm = "")
{
    return std::string(start) + " | " + std::to_string(channels) + " | " + alarm;
}

std::string AlarmText(int bits)
{
    _tagRecGroup g{};
    g.nAlarm = bits;
    const std::string text = CStringToUtf8(FormatAlarmType(g)).GetString();
    EXPECT_FALSE(text.empty());
    return text;
}

// Sets a time-only box's clock as its user does: the date under it stays whatever the box holds.
void SetClock(CDateTimeCtrl& box, WORD hour)
{
    SYSTEMTIME t{};
    ASSERT_EQ(box.GetTime(&t), static_cast<DWORD>(GDT_VALID));
    t.wHour = hour;
    t.wMinute = 0;
    t.wSecond = 0;
    ASSERT_TRUE(box.SetTime(&t));
}

}  // namespace

TEST_F(MainDlgSearch, FindsTheDaysSelectsTheFirstAndShowsItsGroupsInOrder)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Days(), (std::vector<std::string>{"2026-12-10", "2026-12-11", "2026-12-12", "2026-12-13"}));
    EXPECT_EQ(SelectedDayOf(m_dlg), 0);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{Row("2026-12-10 09:00:00", 2), Row("2026-12-10 14:00:00", 2, AlarmText(1)),
                                        Row("2026-12-10 16:30:00", 2)}));
    char name[48];
    m_dlg.GetPluginName(name);
    EXPECT_STREQ(name, "recqels.so");
    EXPECT_TRUE(m_boxes.m_texts.empty());
    EXPECT_EQ(m_dlg.GetListLoader().IsRunning(), TRUE);  // it ran; its thread is joined at the next stop
}

TEST_F(MainDlgSearch, AnotherDaysFolderIsSearchedAndTheDaysStay)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    ClickDay(3);  // the AVI day
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString((Root() + "2026-12-13/").c_str()); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Days().size(), 4u);
    EXPECT_EQ(SelectedDayOf(m_dlg), 3);
    EXPECT_EQ(Rows(), (std::vector<std::string>{Row("2026-12-13 08:45:00", 2)}));
    char name[48];
    m_dlg.GetPluginName(name);
    EXPECT_STREQ(name, "recvrn.so");

    ClickDay(2);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString((Root() + "2026-12-12/").c_str()); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{Row("2026-12-12 11:00:00", 2, AlarmText(1)), Row("2026-12-12 12:00:00", 2)}));
}

TEST_F(MainDlgSearch, RemovingFromAnAlarmFilteredListRemovesThatGroupAndThePickBringsItBack)
{
    CTestCriteria criteria;
    MainViews views;
    views.pCriteria = &criteria;
    m_dlg.SetViews(views);
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Rows().size(), 3u);

    criteria.m_nAlarm = 1;  // only the alarm recording of the day is shown
    m_dlg.SendMessage(WM_START_QUERY, 1032, 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Rows(), (std::vector<std::string>{Row("2026-12-10 14:00:00", 2, AlarmText(1))}));

    // Row 1 of the shown list is the 14:00 group, not the 09:00 group that is first of all.
    m_dlg.SendMessage(WM_START_QUERY, 1032, 1);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Rows().empty());
    criteria.m_nAlarm = -1;
    m_dlg.SendMessage(WM_START_QUERY, 1032, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(), (std::vector<std::string>{Row("2026-12-10 09:00:00", 2), Row("2026-12-10 16:30:00", 2)}));

    // Picking the day again searches its folder: the group is back.
    ClickDay(1);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString((Root() + "2026-12-11/").c_str()); }));
    ASSERT_TRUE(Settle());
    ClickDay(0);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString((Root() + "2026-12-10/").c_str()); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(MainDlgSearch, StaleMessagesChangeNothing)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(m_dlg.PlayGroup(1));
    const auto rows = Rows();
    const DWORD search = m_dlg.GetSearchGeneration();
    const DWORD list = m_dlg.GetListGeneration();
    const struct {
        const char* label;
        UINT message;
        WPARAM generation;
    } cases[] = {
        {"older search finished", WM_SEARCH_FINISHED, search - 1},
        {"older groups ready", WM_GROUPS_READY, search - 1},
        {"older alarm types", WM_ALARMTYPES_READY, search - 1},
        {"newer, unknown search", WM_GROUPS_READY, search + 5},
        {"older list loaded", WM_LIST_LOADED, list - 1},
        {"older refresh", WM_FILEPANEL_REFRESH, list - 1},
        {"older picker fill", WM_PICKER_FILL, list - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(m_dlg.PostMessage(c.message, c.generation, 0));
        ASSERT_TRUE(Flush());
        EXPECT_FALSE(m_dlg.IsLoadingVisible());
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(m_dlg.GetVideoGrid()->GetCurGroup(), 1);
        EXPECT_EQ(m_dlg.GetSearchGeneration(), search);
        EXPECT_EQ(m_dlg.GetListGeneration(), list);
    }
    // The current one does act: the groups are shown again from the start.
    ASSERT_TRUE(m_dlg.PostMessage(WM_GROUPS_READY, search, 0));
    ASSERT_TRUE(Flush());
    ASSERT_TRUE(Settle());
    // The rebuilt list stops playback and starts again from its first group.
    EXPECT_EQ(m_dlg.GetVideoGrid()->GetCurGroup(), 0);
    EXPECT_FALSE(m_dlg.GetVideoPanel()->GetVideo().IsOpen());
    EXPECT_EQ(m_dlg.GetListGeneration(), list + 1);
}

TEST_F(MainDlgSearch, ASecondSearchBeforeTheFirstEndsShowsOnlyItsOwn)
{
    TempFolder other;
    ASSERT_TRUE(WriteQelsDayOf(other.Path(), 2025, 3, 4, {{7, 0, 0, false}}));
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(other.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Days(), (std::vector<std::string>{"2025-03-04"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{Row("2025-03-04 07:00:00", 2)}));
    // Nothing of the first search arrives later.
    ASSERT_TRUE(Flush());
    EXPECT_EQ(Days().size(), 1u);
}

TEST_F(MainDlgSearch, BadInputTellsThePathAndLeavesTheViewsEmpty)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(Rows().empty());

    TempFolder tmp;
    std::filesystem::create_directories(tmp.Sub("empty"));
    std::ofstream(tmp.Sub("notes.txt")) << "not a recording";
    const struct {
        const char* label;
        std::string path;
        int text;
    } cases[] = {
        {"no recordings", tmp.Sub("empty"), 12010},
        {"gone", tmp.Sub("missing"), 12012},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_boxes.m_texts.clear();
        ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(c.path.c_str()), TRUE));
        EXPECT_TRUE(Rows().empty());  // what the last search showed is gone at once
        ASSERT_TRUE(Settle());
        CString expected;
        expected.Format(LangString(c.text), Utf8ToCString(c.path.c_str()).GetString());
        ASSERT_EQ(m_boxes.m_texts.size(), 1u);
        EXPECT_EQ(m_boxes.m_texts[0], expected);
        EXPECT_TRUE(Days().empty());
        EXPECT_TRUE(Rows().empty());
        EXPECT_FALSE(m_dlg.IsLoadingVisible());
    }

    // A file that is not a recording: 10501 and nothing changes.
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    m_boxes.m_texts.clear();
    const DWORD search = m_dlg.GetSearchGeneration();
    m_dlg.OpenFile(Utf8ToCString(tmp.Sub("notes.txt").c_str()));
    ASSERT_EQ(m_boxes.m_texts.size(), 1u);
    EXPECT_EQ(m_boxes.m_texts[0], LangString(10501));
    EXPECT_EQ(m_dlg.GetSearchGeneration(), search);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Days().size(), 4u);
}

// Recordings passed over for the length of their paths are named over the list of those found (.h264
// names are longer than AVI names: under this folder only the AVI day's fit), once for the search
// that found them: not when its list is built again, not for a search replaced before it ended. The
// calendar marks both days whichever comes first, and the day that fits lists its groups when chosen.
TEST_F(MainDlgSearch, RecordingsPassedOverForTheirPathAreNamedOverTheList)
{
    TempFolder tmp;
    const struct {
        const char* label;
        int aviDay, qelsDay;
    } orders[] = {
        {"the day that fits first", 10, 11},
        {"the day that fits second", 11, 10},
    };
    std::string folder;
    int index = 0;
    for (const auto& o : orders) {
        SCOPED_TRACE(o.label);
        folder = LongFolder(tmp.Sub(std::to_string(index++)), 218);
        ASSERT_TRUE(WriteAviDayOf(folder, 2026, 12, o.aviDay, {{8, 45, 0, false}}));
        ASSERT_TRUE(WriteQelsDayOf(folder, 2026, 12, o.qelsDay, {{10, 15, 0, false}}));
        // The texts naming either of the .h264 day's recordings.
        const auto naming = [&](int textId) {
            std::vector<CString> texts;
            for (const auto& e :
                 std::filesystem::directory_iterator(folder + "/2026-12-" + std::to_string(o.qelsDay))) {
                CString text;
                text.Format(LangString(textId), Utf8ToCString(e.path().string().c_str()).GetString());
                texts.push_back(text);
            }
            return texts;
        };
        const std::vector<CString> told = naming(12292);
        ASSERT_EQ(told.size(), 2u);
        std::vector<std::vector<std::string>> rowsUnder;  // the list under each box as it came
        m_boxes.m_texts.clear();
        m_boxes.Answer([&](const CString&) {
            rowsUnder.push_back(Rows());
            return IDOK;
        });

        ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(folder.c_str()), TRUE));
        ASSERT_TRUE(Settle());
        const std::vector<std::string> found{Row(("2026-12-" + std::to_string(o.aviDay) + " 08:45:00").c_str(), 2)};
        const std::vector<std::string> firstDay = o.aviDay == 10 ? found : std::vector<std::string>{};
        EXPECT_EQ(Rows(), firstDay);
        EXPECT_EQ(Days(), (std::vector<std::string>{"2026-12-10", "2026-12-11"}));
        EXPECT_EQ(SelectedDayOf(m_dlg), 0);
        ASSERT_EQ(m_boxes.m_texts.size(), 1u);
        EXPECT_NE(std::find(told.begin(), told.end(), m_boxes.m_texts[0]), told.end())
            << CStringToUtf8(m_boxes.m_texts[0]).GetString();
        EXPECT_EQ(rowsUnder, std::vector<std::vector<std::string>>{firstDay});

        ASSERT_TRUE(m_dlg.PostMessage(WM_GROUPS_READY, m_dlg.GetSearchGeneration(), 0));
        ASSERT_TRUE(Flush());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(m_boxes.m_texts.size(), 1u);

        // Each day chosen in turn, the days kept: the one that fits lists its groups, the other names
        // its path as too long to be searched.
        for (const int pick : {1, 0}) {
            SCOPED_TRACE(pick);
            const int day = 10 + pick;
            const std::string dayFolder = folder + "/2026-12-" + std::to_string(day) + "/";
            m_boxes.m_texts.clear();
            ClickDay(pick);
            ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString(dayFolder.c_str()); }));
            ASSERT_TRUE(Settle());
            EXPECT_EQ(Days(), (std::vector<std::string>{"2026-12-10", "2026-12-11"}));
            EXPECT_EQ(SelectedDayOf(m_dlg), pick);
            if (day == o.aviDay) {
                EXPECT_EQ(Rows(), found);
                EXPECT_TRUE(m_boxes.m_texts.empty());
            } else {
                EXPECT_TRUE(Rows().empty());
                ASSERT_EQ(m_boxes.m_texts.size(), 1u);
                const std::vector<CString> tooLong = naming(12280);
                EXPECT_NE(std::find(tooLong.begin(), tooLong.end(), m_boxes.m_texts[0]), tooLong.end())
                    << CStringToUtf8(m_boxes.m_texts[0]).GetString();
            }
        }
    }

    m_boxes.m_texts.clear();
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(folder.c_str()), TRUE));
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Flush());
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_TRUE(m_boxes.m_texts.empty());
}

TEST_F(MainDlgSearch, SearchDialogChoiceSearchesTheDayFolderWithinTheTimes)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    // Nothing saved yet: every line is chosen.
    for (int i = 0; i < CKorvaneDlg::kLineCount; ++i)
        EXPECT_EQ(m_dlg.GetCheckState(i), 1) << i;
    int states[CKorvaneDlg::kLineCount] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    SYSTEMTIME from{}, to{};
    from.wYear = to.wYear = 2026;
    from.wMonth = to.wMonth = 12;
    from.wDay = to.wDay = 10;
    from.wHour = 10;
    to.wHour = 15;
    m_dlg.ApplySearchChoice(Utf8ToCString((Root() + "2026-12-10/").c_str()), from, to, states);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString((Root() + "2026-12-10/").c_str()); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(), (std::vector<std::string>{Row("2026-12-10 14:00:00", 2, AlarmText(1))}));
    for (int i = 0; i < CKorvaneDlg::kLineCount; ++i)
        EXPECT_EQ(m_dlg.GetCheckState(i), states[i]);
    EXPECT_EQ(Days().size(), 4u);  // the days of the tree stay

    // Picking a day leaves the chosen times behind.
    ClickDay(2);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString((Root() + "2026-12-12/").c_str()); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows().size(), 2u);

    // The chosen lines outlive the window: kept in the settings and read by the next one.
    m_dlg.DestroyWindow();
    CKorvaneDlg next;
    for (int i = 0; i < CKorvaneDlg::kLineCount; ++i) {
        EXPECT_EQ(CSetting::GetInstance()->GetCheakStat(i + 1), states[i]) << i;
        EXPECT_EQ(next.GetCheckState(i), states[i]) << i;
    }
}

TEST_F(MainDlgSearch, TheSearchCommandOpensTheDialogAndItsOkSearchesTheChosenDay)
{
    // The tree is a disk of its own; the file list's search button posts the command.
    const std::string table = "/dev/sdz1 " + m_tree.Path() + " ext4 rw 0 0\n";
    const MountTableSource previous = AfxSetMountTableSource([table] { return table; });
    DialogScript script;
    script.On<CDlgSearchFile>("search dialog", [&](CDlgSearchFile* d) {
        ASSERT_EQ(d->m_cmbFolder.GetCount(), 4);
        d->m_cmbFolder.SetCurSel(0);
        ClickListRow(d->m_listLines, 1, true);  // the second line off
        // The boxes show times only: a user changes the clock, never the date under it.
        SetClock(d->m_timeStartCtrl, 10);
        SetClock(d->m_timeEndCtrl, 15);
        ClickItem(d, IDOK);
    });
    script.Start();
    ASSERT_TRUE(m_dlg.PostMessage(WM_COMMAND, 32776, 0));
    ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }, 30000)) << script.Stuck();
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetSearchPath() == Utf8ToCString((Root() + "2026-12-10").c_str()); }))
        << CStringToUtf8(m_dlg.GetSearchPath()).GetString();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows(), (std::vector<std::string>{Row("2026-12-10 14:00:00", 2, AlarmText(1))}));
    EXPECT_EQ(m_dlg.GetCheckState(0), 1);
    EXPECT_EQ(m_dlg.GetCheckState(1), 0);
    AfxSetMountTableSource(previous);
}

TEST_F(MainDlgSearch, ADiskWithoutDayFoldersIsRefusedBeforeAnythingStops)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(m_dlg.PlayGroup(0));
    CDlgVideo& grid = m_dlg.GetVideoPanel()->GetVideo();
    ASSERT_TRUE(grid.IsOpen());
    const CString searched = m_dlg.GetSearchPath();
    const size_t rows = Rows().size();
    TempFolder empty;
    const std::string table = "/dev/sdz1 " + empty.Path() + " ext4 rw 0 0\n";
    const MountTableSource previous = AfxSetMountTableSource([table] { return table; });
    m_boxes.m_texts.clear();
    bool stillOpen = false;
    DialogScript script;
    script.On<CDlgSearchFile>("search dialog", [&](CDlgSearchFile* d) {
        ASSERT_EQ(d->m_cmbFolder.GetCount(), 0);
        ClickItem(d, IDOK);
        stillOpen = d->IsWindowVisible() != FALSE;
        ClickItem(d, IDCANCEL);
    });
    script.Start();
    ASSERT_TRUE(m_dlg.PostMessage(WM_COMMAND, 32776, 0));
    ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }, 30000)) << script.Stuck();
    ASSERT_TRUE(PumpUntil([&] { return FindShown<CDlgSearchFile>() == nullptr; }));
    AfxSetMountTableSource(previous);
    ASSERT_EQ(m_boxes.m_texts.size(), 1u);
    EXPECT_EQ(m_boxes.m_texts[0], LangString(12150));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(grid.IsOpen());
    EXPECT_EQ(m_dlg.GetSearchPath(), searched);

    // An empty choice reaching the main window is refused the same way, and sets no times: the
    // next change of criteria still shows the day's groups.
    m_boxes.m_texts.clear();
    SYSTEMTIME from{2026, 12, 0, 10, 10, 0, 0, 0}, to{2026, 12, 0, 10, 15, 0, 0, 0};
    int states[CKorvaneDlg::kLineCount];
    for (int i = 0; i < CKorvaneDlg::kLineCount; ++i)
        states[i] = m_dlg.GetCheckState(i);
    m_dlg.ApplySearchChoice(CString(), from, to, states);
    ASSERT_EQ(m_boxes.m_texts.size(), 1u);
    EXPECT_EQ(m_boxes.m_texts[0], LangString(12150));
    EXPECT_TRUE(grid.IsOpen());
    m_dlg.SendMessage(WM_START_QUERY, 1032, 0);  // the criteria's query: the list rebuilt
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rows().size(), rows);
}

TEST_F(MainDlgSearch, APanesDeleteOfThePlayingGroupStopsPlaybackAndRemovesOnlyThatFile)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(m_dlg.PlayGroup(0));
    CDlgVideo& grid = m_dlg.GetVideoPanel()->GetVideo();
    ASSERT_TRUE(grid.IsOpen());
    const _tagRecGroupEx before = m_dlg.GetVideoGrid()->GetGroupList()[0];
    ASSERT_EQ(before.group.nCount, 2);
    const std::string kept = before.group.szFile[0], doomed = before.group.szFile[1];
    m_boxes.m_texts.clear();
    // The second pane's menu asks to delete its channel file (command 32789 + pane 1, group 0).
    m_dlg.SendMessage(WM_DELETE_CHANNEL, 32790, 0);
    ASSERT_EQ(m_boxes.m_texts.size(), 2u);  // the question, then the report
    EXPECT_NE(m_boxes.m_texts[0].Find(Utf8ToCString(doomed.c_str())), -1);
    EXPECT_NE(m_boxes.m_texts[1].Find(LangString(20601)), -1);
    EXPECT_FALSE(grid.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(doomed));
    EXPECT_TRUE(std::filesystem::exists(kept));
    const _tagRecGroupEx& after = m_dlg.GetVideoGrid()->GetGroupList()[0];
    EXPECT_EQ(after.group.nCount, 1);
    EXPECT_STREQ(after.group.szFile[0], kept.c_str());
    const int shown = FindGroup(m_dlg.GetResults().m_vecGroup, MakeGroupKey(after));
    ASSERT_GE(shown, 0);
    EXPECT_EQ(m_dlg.GetResults().m_vecGroup[static_cast<size_t>(shown)].group.nCount, 1);
}

TEST_F(MainDlgSearch, TheLastListsNoticesDoNotEndTheNextSearch)
{
    std::string file;
    for (const auto& e : std::filesystem::directory_iterator(m_tree.Sub("2026-12-12"))) {
        const std::string name = e.path().filename().string();
        if (name.find("-120000-") != std::string::npos && name[5] == '2') file = e.path().string();
    }
    ASSERT_FALSE(file.empty());
    // Notices of the list shown before, arriving while the search that opens a file runs.
    const struct {
        const char* label;
        bool bFilePage;  // the File page's notice (sent), else the list loader's (posted, its generation)
    } cases[] = {{"File page loaded", true}, {"list loaded", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
        ASSERT_TRUE(Settle());
        CDlgPreview* preview = m_dlg.GetFilePanel()->GetPreview();
        ASSERT_TRUE(PumpUntil([&] { return !preview->IsLoading(); }));
        m_dlg.SendMessage(WM_PAGE_SWITCH, 1113, 0);
        const DWORD shownList = m_dlg.GetListGeneration();
        m_dlg.OpenFile(Utf8ToCString(file.c_str()));
        if (c.bFilePage) {
            m_dlg.SendMessage(WM_PANELFILE_LOADED, 0, 0);
        } else {
            ASSERT_TRUE(m_dlg.PostMessage(WM_LIST_LOADED, shownList, 0));
        }
        ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetPlayFile().IsEmpty(); }, 30000));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Rows().size(), 2u);
        EXPECT_EQ(m_dlg.GetVideoGrid()->GetCurGroup(), 1);
        EXPECT_TRUE(m_dlg.GetVideoPanel()->GetVideo().IsOpen());
        EXPECT_TRUE(PumpUntil([&] { return m_dlg.IsVideoPageVisible(); }));
    }
}
