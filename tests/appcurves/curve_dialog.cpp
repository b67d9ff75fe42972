// The curve panel: the tree's items filtered by the hidden-field set, clicks that switch pages,
// groups that open and close, the selection kept by id over a reload; the template page's frames
// and event chart; the panel's layout; screenshots of every page.

#include <gtest/gtest.h>

#include <Shots.h>

#include <cmath>
#include <cstring>

#include "CurveTestSupport.h"
#include "DlgCurve.h"
#include "TreeClicks.h"

namespace {

class CurvePanel : public ::testing::Test {
protected:
    // Defaults to a 900 by 260 panel. The ASSERT_TRUE checks end only this helper, not the calling
    // test. The host is made first because the dialog is created as its child. PumpUiEvents lets
    // pending sizing and showing run before any test reads the layout.
    void Open(int width = 900, int height = 260)
    {
        ASSERT_TRUE(host.Make(width, height));
        ASSERT_TRUE(dlg.Create(CDlgCurve::IDD, &host));
        dlg.MoveWindow(0, 0, width, height);
        dlg.ShowWindow(SW_SHOW);
        PumpUiEvents();
    }
    // The dialog is destroyed only if it exists, since Open may never have run or may have stopped
    // early. It goes before its host window.
    void TearDown() override
    {
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
        host.DestroyWindow();
    }
    // Ids of the tree as rows: each group's header and, when open, its children.
    std::vector<int> Ids()
    {
        // Groups and their items are flattened in tree order, so a test can compare the whole
        // visible tree with one expected vector.
        std::vector<int> ids;
        for (const auto& group : dlg.m_wndTree.GetGroups())
            for (const auto& item : group)
                ids.push_back(item.id);
        return ids;
    }
    // This uses EXPECT rather than ASSERT, so a missing row records a failure and the test goes
    // on.
    void ClickItem(int id) { EXPECT_TRUE(ClickTreeItem(dlg.m_wndTree, id)) << "no row for " << id; }
    // Returns the index into pages: 0 speed, 1 IO, 2 sensor, 3 template. It returns -1 when no
    // page is shown. If two pages are visible, it flags a failure and returns the later one.
    int VisiblePage()
    {
        CWnd* pages[] = {&dlg.m_wndSpeed, &dlg.m_wndIO, &dlg.m_wndSensor, &dlg.m_wndTemplate};
        int page = -1;
        for (int i = 0; i < 4; ++i) {
            if (pages[i]->IsWindowVisible()) {
                EXPECT_EQ(page, -1) << "two pages shown";
                page = i;
            }
        }
        return page;
    }
    // Members are built in declaration order and destroyed in reverse. So settings exists before
    // host and dlg are built and outlives both of them.
    std::unique_ptr<CurveSettings> settings = std::make_unique<CurveSettings>();
    CurveHost host;
    CDlgCurve dlg;
};

struct HiddenCase {
    const char* name;
    std::vector<int> hidden;
    // The rows expected after a reload, in the flattened order Ids gives.
    std::vector<int> ids;
};

TEST_F(CurvePanel, TheHiddenSetFiltersTheItems)
{
    // From the expectations: hiding both children of 1001 removes 1001 too. Hiding 1000 leaves
    // 2002 leading its group. With all of 4001 to 4005 hidden, 1002 goes as well. With only 1002
    // and 4005 left in the last group, neither of them stays.
    const HiddenCase cases[] = {
        {"nothing hidden",
         {},
         {1000, 2002, 2003, 2004, 2005, 2001, 1001, 3001, 3002, 1002, 4001, 4002, 4003, 4004, 4005}},
        {"3001 and 3002 hidden: group 2 goes",
         {3001, 3002},
         {1000, 2002, 2003, 2004, 2005, 2001, 1002, 4001, 4002, 4003, 4004, 4005}},
        {"header 1000 hidden: 2002 heads group 1",
         {1000},
         {2002, 2003, 2004, 2005, 2001, 1001, 3001, 3002, 1002, 4001, 4002, 4003, 4004, 4005}},
        {"2002 is never hidden",
         {2002, 1001},
         {1000, 2002, 2003, 2004, 2005, 2001, 3001, 3002, 1002, 4001, 4002, 4003, 4004, 4005}},
        {"a header and one child stay a group",
         {4001, 4002, 4003, 4004},
         {1000, 2002, 2003, 2004, 2005, 2001, 1001, 3001, 3002, 1002, 4005}},
        {"a lone header is no group",
         {4001, 4002, 4003, 4004, 4005},
         {1000, 2002, 2003, 2004, 2005, 2001, 1001, 3001, 3002}},
        {"a lone child is no group",
         {1002, 4001, 4002, 4003, 4004},
         {1000, 2002, 2003, 2004, 2005, 2001, 1001, 3001, 3002}},
    };
    Open();
    for (const HiddenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Shields from the previous case are removed before this case's are added, so each case
        // starts from the ids listed here.
        for (int id : {1000, 1001, 1002, 2003, 3001, 3002, 4001, 4002, 4003, 4004, 4005})
            CSetting::GetInstance()->RemoveShield(id);
        for (int id : c.hidden)
            CSetting::GetInstance()->AddShield(id);
        // The tree rereads the shield set only on ReloadItems, so the new filter would not show
        // without it.
        dlg.m_wndTree.ReloadItems();
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_EQ(dlg.m_wndTree.GetGroups()[0][0].expanded, 1) << "the first item is open";
    }
}

TEST_F(CurvePanel, ClicksSwitchPagesAndGroups)
{
    Open();
    // The panel opens with 2002 selected and the speed page shown.
    EXPECT_EQ(VisiblePage(), 0);
    EXPECT_EQ(dlg.m_wndTree.GetSelId(), 2002);
    struct Step {
        int id, page, curve;
    };
    // Each step gives the id clicked, the page index expected, and the template's curve id, where
    // 0 means the curve is not checked. For example, {2004, 3, 2004} expects the template page
    // showing curve 2004.
    const Step steps[] = {{2005, 1, 0},    {2003, 2, 0},    {2002, 0, 0},    {2004, 3, 2004},
                          {2001, 3, 2001}, {3002, 3, 3002}, {4004, 3, 4004}, {2003, 2, 0}};
    for (const Step& s : steps) {
        ClickItem(s.id);
        EXPECT_EQ(dlg.m_wndTree.GetSelId(), s.id);
        EXPECT_EQ(VisiblePage(), s.page) << s.id;
        if (s.curve != 0) {
            EXPECT_EQ(dlg.m_wndTemplate.GetCurveId(), s.curve);
        }
    }
    // Choosing in group 1 closed group 3 again; a click on a closed header opens it, selects it,
    // keeps the page and closes the group of the previous selection.
    const auto& groups = dlg.m_wndTree.GetGroups();
    EXPECT_EQ(groups[2][0].expanded, 0);
    const int pageBefore = VisiblePage();
    Grab(dlg.m_wndTree);
    const RECT header = dlg.m_wndTree.GetGroups()[1][0].rect;
    // Clicks 40 pixels in from the left edge, at the vertical middle of the header row of the
    // second group, which is 1001.
    ClickAt(dlg.m_wndTree, QPoint(header.left + 40, (header.top + header.bottom) / 2));
    EXPECT_EQ(dlg.m_wndTree.GetSelId(), 1001);
    EXPECT_EQ(VisiblePage(), pageBefore);
    EXPECT_EQ(dlg.m_wndTree.GetGroups()[1][0].expanded, 1);
    EXPECT_EQ(dlg.m_wndTree.GetGroups()[0][0].expanded, 0);
    // The hidden buttons keep their captions and commands.
    EXPECT_FALSE(dlg.m_btnAcc.IsWindowVisible());
    EXPECT_EQ(std::wstring(dlg.m_btnAcc.GetText().GetString()), std::wstring(LangString(10316).GetString()));
    EXPECT_EQ(std::wstring(dlg.m_btnIO.GetText().GetString()), L"IO");
    // The buttons are hidden and cannot take a mouse click, so their commands are sent as
    // WM_COMMAND with BN_CLICKED. IO maps to page 1, ACC to page 2 and SPEED to page 0.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCurve::IDC_BTN_IO, BN_CLICKED), 0);
    EXPECT_EQ(VisiblePage(), 1);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCurve::IDC_BTN_ACC, BN_CLICKED), 0);
    EXPECT_EQ(VisiblePage(), 2);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgCurve::IDC_BTN_SPEED, BN_CLICKED), 0);
    EXPECT_EQ(VisiblePage(), 0);
}

// After a reload the selection is the same curve, not the same position.
TEST_F(CurvePanel, ReloadKeepsTheSelectedCurve)
{
    Open();
    ClickItem(4003);
    // ASSERT stops the test here, because every later check assumes curve 4003 was selected.
    ASSERT_EQ(dlg.m_wndTemplate.GetCurveId(), 4003);
    dlg.m_wndTree.ReloadItems();  // unchanged set
    EXPECT_EQ(dlg.m_wndTree.GetSelId(), 4003);
    EXPECT_EQ(VisiblePage(), 3);
    CSetting::GetInstance()->AddShield(3001);
    CSetting::GetInstance()->AddShield(3002);  // group 2 vanishes: group 3 moves up
    dlg.m_wndTree.ReloadItems();
    EXPECT_EQ(dlg.m_wndTree.GetSelId(), 4003);
    EXPECT_EQ(dlg.m_wndTemplate.GetCurveId(), 4003);
    // The group holding 4003 was at index 2. Once group 2 vanishes it sits at index 1.
    EXPECT_EQ(dlg.m_wndTree.GetSelGroup(), 1);
    CSetting::GetInstance()->AddShield(4003);  // the curve itself is hidden: back to speed
    dlg.m_wndTree.ReloadItems();
    // When the selected curve is filtered out, the selection falls back to 2002 and the speed
    // page.
    EXPECT_EQ(dlg.m_wndTree.GetSelId(), 2002);
    EXPECT_EQ(VisiblePage(), 0);
}

TEST_F(CurvePanel, RowsAndLayoutOfSmallPanels)
{
    Open(900, 140);  // tree 120 high: rows of 15
    // A tree 120 pixels high gives rows of 15, so 8 rows fit.
    EXPECT_EQ(dlg.m_wndTree.GetRowHeight(), 15);
    dlg.MoveWindow(0, 0, 190, 140);  // narrower than the tree area
    PumpUiEvents();
    CRect rc;
    dlg.m_wndSpeed.GetWindowRect(&rc);
    // At 190 pixels wide the tree takes 180 and leaves the speed page no width.
    EXPECT_EQ(rc.Width(), 0);
    dlg.m_wndTree.GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 180);
    WriteShot(Grab(dlg), "curves_panel_narrow.png");
}

// The template page: the frames of the value curves with a note, the event chart on the day that
// plays, markers staggered about the middle.
TEST_F(CurvePanel, TemplatePageFramesAndEventChart)
{
    Open();
    const _tagRecFileInfo info{MakeTime(2016, 12, 20, 10, 0, 0), 3600000, 0, 0, 0, 3600000000LL, 25};
    std::vector<_tagRecEvent> events;
    // Eight events, one every five minutes from 10:05 to 10:40, all on the recording's day. The
    // ninth event falls on the next day and must not be marked, so eight spots are expected.
    for (int i = 0; i < 8; ++i) {
        _tagRecEvent ev{};
        ev.stTime = MakeTime(2016, 12, 20, 10, 5 + 5 * i, 0);
        ev.nType = 1001;
        events.push_back(ev);
    }
    _tagRecEvent otherDay{};
    otherDay.stTime = MakeTime(2016, 12, 21, 10, 7, 0);
    events.push_back(otherDay);
    dlg.m_wndTemplate.SetEvents(events);
    ClickItem(2001);
    Grab(dlg);
    // Without file info there is no day to place the events on.
    EXPECT_TRUE(dlg.m_wndTemplate.GetMarkerSpots().empty()) << "no recording open: no day to mark";
    dlg.m_wndTemplate.SetFileInfo(&info);
    // Seconds of the day 36000 to 39600 are 10:00 to 11:00, the recording's hour.
    dlg.m_wndTemplate.SetVisibleRange(36000, 39600);
    WriteShot(Grab(dlg), "curves_panel_events.png");
    const auto& spots = dlg.m_wndTemplate.GetMarkerSpots();
    ASSERT_EQ(spots.size(), 8u);
    const CRect d = dlg.m_wndTemplate.GetDataRect();
    const int mid = (d.top + d.bottom) / 2;
    // The data height less 22, divided by 20 with integer division. For example, a data rect 200
    // high gives step 178/20 = 8, so the third marker (stagger 1) sits 8 pixels below mid. The
    // pattern restarts at 0 with the seventh marker.
    const int step = (d.Height() - 22) / 20;
    const int stagger[] = {0, -1, 1, -2, 2, -3, 0, -1};
    for (size_t i = 0; i < spots.size(); ++i)
        EXPECT_EQ(spots[i].y, mid + stagger[i] * step) << i;
    // Markers run left to right in time order.
    EXPECT_LT(spots[0].x, spots[1].x);

    for (int id : {2004, 3001, 3002, 4001, 4002, 4003, 4004, 4005}) {
        dlg.m_wndTemplate.SetCurveId(id);
        // CurveIndex maps a curve id to the value curve it uses. None of them gets points, because
        // no values were fed.
        const int index = CWndCurveTemplate::CurveIndex(id);
        EXPECT_EQ(dlg.m_wndTemplate.GetValueCurve(index).GetPointCount(), 0u) << "no made-up values";
    }
    EXPECT_EQ(std::wstring(dlg.m_wndTemplate.GetValueCurve(1).GetYLabel(9).GetString()), L"44");
    EXPECT_EQ(std::wstring(dlg.m_wndTemplate.GetValueCurve(6).GetYLabel(4).GetString()), L"4000");
    ClickItem(3001);
    const QImage img = Grab(dlg.m_wndTemplate);
    WriteShot(Grab(dlg), "curves_panel_value_curve.png");
    // Counts pixels darker than gray 160 in a 16-pixel band around mid, across the middle third of
    // the data width. More than 20 means the note's text was drawn.
    int dark = 0;  // the note's text in the middle of the data area
    for (int y = mid - 8; y < mid + 8; ++y)
        for (int x = d.left + d.Width() / 3; x < d.right - d.Width() / 3; ++x)
            if (qGray(img.pixel(x, y)) < 160) ++dark;
    EXPECT_GT(dark, 20);
}

// Every page as the user sees it, fed with a little data.
TEST_F(CurvePanel, Screenshots)
{
    Open(1000, 280);
    // A ten-minute recording, fed one sample per second below with t in microseconds.
    const _tagRecFileInfo info{MakeTime(2016, 12, 20, 10, 0, 0), 600000, 0, 0, 0, 600000000LL, 25};
    dlg.m_wndSpeed.ClearCurve();
    dlg.m_wndSpeed.SetFileInfo(&info);
    dlg.m_wndSensor.SetFileInfo(&info);
    dlg.m_wndIO.ClearSamples();
    dlg.m_wndIO.SetFileInfo(&info);
    dlg.m_wndIO.ShowWholeDay();
    _tagIOName names{};
    const char* n[] = {"Door", "Brake", "Left", "Right", "Reverse", "Horn"};
    for (int i = 0; i < 6; ++i)
        std::strcpy(names.szName[i], n[i]);
    names.nCount = 6;
    dlg.m_wndIO.SetIONames(&names);
    for (int s = 0; s < 600; ++s) {
        const uint64_t t = static_cast<uint64_t>(s) * 1000000;
        // Speed swings from 20 to 100. Two sensor axes oscillate around 0 and the third around
        // 1024.
        dlg.m_wndSpeed.AddSpeed(t, static_cast<unsigned>(60 + 40 * std::sin(s / 40.0)));
        dlg.m_wndSensor.AddSample(t, static_cast<int>(900 * std::sin(s / 9.0)),
                                  static_cast<int>(500 * std::cos(s / 13.0)),
                                  1024 + static_cast<int>(200 * std::sin(s / 3.0)));
        // The input byte changes in steps. For example, s = 40 gives 1 ^ 0 = 1, only bit 0 set,
        // and s = 100 gives 2 ^ 1 = 3.
        dlg.m_wndIO.AddIOBits(t, static_cast<BYTE>((s / 37) ^ (s / 91)));
    }
    // The clicks walk through pages 0, 1 and 2, writing a shot of each. The last check confirms
    // the G-sensor page is index 2.
    ClickItem(2002);
    WriteShot(Grab(dlg), "curves_panel_speed.png");
    ClickItem(2005);
    WriteShot(Grab(dlg), "curves_panel_inputs.png");
    ClickItem(2003);
    WriteShot(Grab(dlg), "curves_panel_gsensor.png");
    EXPECT_EQ(VisiblePage(), 2);
}

}  // namespace
