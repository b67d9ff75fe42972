// Month calendar: calendar arithmetic, the grid of a month, the date rules, clicks and the pick
// notification, painted cell colours.

#include <QImage>

#include <gtest/gtest.h>

#include "Calendar.h"
#include "Shots.h"
#include "WindowMessages.h"
#include "filetype_env.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

QColor Pixel(CWnd& wnd, QPoint p) { return wnd.GetWidget()->grab().toImage().pixelColor(p); }
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

class MonthCalendar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Make(200, 180));
        ASSERT_TRUE(cal.Create(CRect(5, 5, 50, 50), &host, 1536));
    }
    Env env;
    CRecorder host;
    CCalendar cal;
};

}  // namespace

TEST(CalendarArithmetic, DayOfWeekAndLeapYears)
{
    struct {
        int y, m, d, dow;
    } const days[] = {{2016, 12, 20, 2}, {2000, 3, 1, 3}, {2016, 12, 1, 4}, {2016, 12, 0, 3},
                      {2024, 2, 29, 4},  {1900, 3, 1, 4}, {2023, 1, 1, 0},  {2100, 3, 1, 1}};
    for (const auto& c : days)
        EXPECT_EQ(DayOfWeek(c.y, c.m, c.d), c.dow) << c.y << "-" << c.m << "-" << c.d;

    struct {
        int y;
        BOOL leap;
    } const years[] = {{2000, TRUE}, {1900, FALSE}, {2016, TRUE}, {2017, FALSE}, {2400, TRUE}, {2100, FALSE}};
    for (const auto& c : years)
        EXPECT_EQ(IsLeapYear(c.y), c.leap) << c.y;

    struct {
        int y, m, days;
    } const months[] = {{2016, 2, 29}, {2017, 2, 28},  {2000, 2, 29}, {1900, 2, 28},
                        {2016, 4, 30}, {2016, 12, 31}, {2016, 0, 0},  {2016, 13, 0}};
    for (const auto& c : months)
        EXPECT_EQ(DaysInMonth(c.y, c.m), c.days) << c.y << "-" << c.m;
}

TEST_F(MonthCalendar, StartsOnTodaysLocalDate)
{
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(cal.m_wYear, st.wYear);
    EXPECT_EQ(cal.m_wMonth, st.wMonth);
    EXPECT_EQ(cal.m_wDay, st.wDay);
    EXPECT_EQ(cal.m_nPickedDay, -1);
}

TEST_F(MonthCalendar, SetDateRefusesDatesThatDoNotExist)
{
    ASSERT_TRUE(cal.SetDate(2016, 1, 1, FALSE));
    struct {
        int y, m, d;
        BOOL ok;
    } const cases[] = {{2016, 2, 30, FALSE}, {2016, 2, 29, TRUE},  {2016, 2, 29, FALSE},
                       {2016, 0, 1, FALSE},  {2016, 3, 0, FALSE},  {5001, 1, 1, FALSE},
                       {2016, 13, 1, FALSE}, {2017, 2, 29, FALSE}, {5000, 12, 31, TRUE}};
    for (const auto& c : cases)
        EXPECT_EQ(cal.SetDate(c.y, c.m, c.d, FALSE), c.ok) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(cal.m_wYear, 5000);
}

TEST_F(MonthCalendar, GridOfDecember2016)
{
    ASSERT_TRUE(cal.SetDate(2016, 12, 20, FALSE));
    // Thursday the 1st: the Wednesday cell before it is blank, 31 ends the fifth row on Saturday.
    EXPECT_EQ(cal.DayAtCell(0, 3), 0);
    EXPECT_EQ(cal.DayAtCell(0, 4), 1);
    EXPECT_EQ(cal.DayAtCell(0, 6), 3);
    EXPECT_EQ(cal.DayAtCell(1, 0), 4);
    EXPECT_EQ(cal.DayAtCell(4, 6), 31);
    EXPECT_EQ(cal.DayAtCell(5, 0), 0);
    EXPECT_EQ(cal.CellOfDay(31), CRect(8 + 6 * 22, 26 + 4 * 20, 8 + 7 * 22, 26 + 5 * 20));
    // A month starting on Sunday puts day 1 at the start of the second row.
    ASSERT_TRUE(cal.SetDate(2023, 1, 5, FALSE));
    EXPECT_EQ(cal.DayAtCell(0, 6), 0);
    EXPECT_EQ(cal.DayAtCell(1, 0), 1);
}

TEST_F(MonthCalendar, CellColoursFollowMarksSelectionAndPick)
{
    ASSERT_TRUE(cal.SetDate(2016, 12, 20, FALSE));
    cal.m_dwMarkMask = (1u << 20) | (1u << 21);
    cal.Invalidate();
    auto corner = [&](int day) {
        const CRect r = cal.CellOfDay(day);
        return Pixel(cal, QPoint(r.left + 1, r.bottom - 2));
    };
    EXPECT_EQ(corner(20), Q(cal.m_clrPickBk));  // marked and selected
    EXPECT_EQ(corner(21), Q(cal.m_clrMarkBk));  // marked
    EXPECT_EQ(corner(22), Q(cal.m_clrNormalBk));
    const CRect blank = cal.CellOfDay(1);
    EXPECT_EQ(Pixel(cal, QPoint(blank.left - 22 + 1, blank.top + 2)), Q(cal.m_clrNormalBk));  // the blank cell
    EXPECT_EQ(Pixel(cal, QPoint(3, 10)), Q(cal.m_clrHeadBk));  // the header band, left of the names

    // Moving to an unmarked day keeps the marked day red as the picked one.
    const CRect c22 = cal.CellOfDay(22);
    filepage::Click(cal, QPoint(c22.left + 5, c22.top + 5));
    EXPECT_EQ(cal.m_wDay, 22);
    EXPECT_EQ(cal.m_nPickedDay, 20);
    EXPECT_EQ(corner(22), Q(cal.m_clrSelBk));
    EXPECT_EQ(corner(20), Q(cal.m_clrPickBk));
    WriteShot(cal.GetWidget(), "calendar_month_december_2016.png");
}

TEST_F(MonthCalendar, ClicksPickDaysButNotTheBlankCells)
{
    ASSERT_TRUE(cal.SetDate(2016, 12, 20, FALSE));
    cal.m_dwMarkMask = 1u << 21;
    filepage::Pump();
    host.m_msgs.clear();

    struct {
        QPoint at;
        int day;  // expected selection afterwards
        size_t picks;
    } const clicks[] = {
        {QPoint(8 + 3 * 22 + 5, 26 + 5), 20, 0},           // the cell before the 1st: not a day
        {QPoint(8 + 0 * 22 + 5, 26 + 5 * 20 + 5), 20, 0},  // after the 31st
        {QPoint(3, 40), 20, 0},                            // left of the grid
        {QPoint(8 + 7 * 22 + 2, 40), 20, 0},               // right of the grid
        {QPoint(8 + 3 * 22 + 5, 26 + 3 * 20 + 5), 21, 1},  // Wednesday of the fourth row: the 21st
        {QPoint(8 + 3 * 22 + 5, 26 + 3 * 20 + 5), 21, 1},  // the same day again: nothing new
    };
    for (const auto& c : clicks) {
        filepage::Click(cal, c.at);
        filepage::Pump(20);
        EXPECT_EQ(cal.m_wDay, c.day) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(host.Count(WM_CALENDAR_PICK), c.picks) << c.at.x() << "," << c.at.y();
    }
    const auto pick = host.Last(WM_CALENDAR_PICK);
    EXPECT_EQ(pick.first, static_cast<WPARAM>((2016 << 16) | 12));
    EXPECT_EQ(pick.second, 21);
    EXPECT_EQ(cal.m_nPickedDay, -1);
}

TEST(CalendarFrame, PickReachesTheMainWindow)
{
    Env env;
    CRecorder host;
    ASSERT_TRUE(host.Make(200, 180));
    CCalendarFrm frame;
    ASSERT_TRUE(frame.Create(CRect(0, 0, 10, 10), &host, 4042));
    CRect rc;
    frame.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 170);
    EXPECT_EQ(rc.Height(), 150);
    CCalendar& cal = frame.GetCalendar();
    ASSERT_TRUE(cal.GetSafeHwnd() != nullptr);
    EXPECT_EQ(cal.GetDlgCtrlID(), 1536);
    ASSERT_TRUE(cal.SetDate(2016, 12, 20, TRUE));
    EXPECT_TRUE(PumpUntil([&] { return env.Main().Count(WM_DATE_PICKED) == 1; }));
    EXPECT_EQ(env.Main().Last(WM_DATE_PICKED).first, 1026u);
    EXPECT_FALSE(cal.SetDate(2016, 12, 20, TRUE));  // unchanged: no second pick
    filepage::Pump();
    EXPECT_EQ(env.Main().Count(WM_DATE_PICKED), 1u);
    frame.DestroyWindow();
    EXPECT_EQ(cal.GetSafeHwnd(), nullptr);
}
