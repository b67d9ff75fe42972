// Recording-day calendar: cells from the recording days in any order, the layout rows, picks by
// year and month, the busy state, days made from groups.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Shots.h"
#include "WindowMessages.h"
#include "WndCalendar.h"
#include "filetype_env.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

_tagRecDay Day(int y, int m, int d)
{
    _tagRecDay day{};
    day.nYear = y;
    day.nMonth = m;
    day.nDay = d;
    // Each day gets a folder path ending in a separator, in the form that days built from groups
    // are expected to produce.
    snprintf(day.szPath, sizeof(day.szPath), "/rec/%04d-%02d-%02d/", y, m, d);
    return day;
}

class DayCalendar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Make(260, 560));
        ASSERT_TRUE(cal.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 172, 500), &host, 401));
    }
    // No groups are passed, so the cells come from these days alone.
    void Give(std::vector<_tagRecDay> days)
    {
        std::vector<_tagRecGroupEx> none;
        cal.SetDays(days, none);
    }
    QPoint Centre(const CRect& r) { return QPoint(r.CenterPoint().x, r.CenterPoint().y); }

    Env env;
    CRecorder host;
    CWndCalendar cal;
};

}  // namespace

TEST_F(DayCalendar, OneCellPerYearAndMonthWhateverTheOrder)
{
    const std::vector<std::vector<_tagRecDay>> inputs = {
        {Day(2016, 12, 20), Day(2016, 12, 21), Day(2017, 1, 3)},
        {Day(2017, 1, 3), Day(2016, 12, 21), Day(2016, 12, 20), Day(2016, 12, 21), Day(2017, 1, 3)},
    };
    for (const auto& days : inputs) {
        Give(days);
        const auto& years = cal.GetYearCells();
        ASSERT_EQ(years.size(), 2u);
        EXPECT_EQ(years[0].nYear, 2016);
        EXPECT_EQ(years[1].nYear, 2017);
        ASSERT_EQ(years[0].months.size(), 1u);
        EXPECT_EQ(years[0].months[0].nMonth, 12);
        // Bit d of the mask marks day d, so days 20 and 21 set bits 20 and 21. Duplicate days and
        // the input order change neither the cells nor the three distinct dates, and the earliest
        // day is the one selected.
        EXPECT_EQ(years[0].months[0].dwMask, (1u << 20) | (1u << 21));
        ASSERT_EQ(years[1].months.size(), 1u);
        EXPECT_EQ(years[1].months[0].dwMask, 1u << 3);
        int ymd[3];
        cal.GetDate(ymd);
        EXPECT_EQ(ymd[0], 2016);
        EXPECT_EQ(ymd[1], 12);
        EXPECT_EQ(ymd[2], 20);
        EXPECT_EQ(cal.GetMonthCalendar()->m_dwMarkMask, (1u << 20) | (1u << 21));
        EXPECT_EQ(cal.GetDates().size(), 3u);
    }
}

TEST_F(DayCalendar, LayoutRows)
{
    // Four years, five months in the first: year rows 27 apart, month rows from 54 below the last
    // year row, the month calendar 54 below the last month row.
    Give({Day(2013, 1, 1), Day(2013, 2, 1), Day(2013, 3, 1), Day(2013, 4, 1), Day(2013, 5, 9), Day(2014, 6, 1),
          Day(2015, 7, 1), Day(2016, 8, 1)});
    const auto& years = cal.GetYearCells();
    ASSERT_EQ(years.size(), 4u);
    // (162 - 10) / 7 = 21, so each column is 19 pixels wide plus a 2-pixel gap. A year cell spans
    // two columns, so three years fit per row and the fourth wraps to the next row at 64.
    const int w = (162 - 10) / 7 - 2;  // cell area 10..162
    EXPECT_EQ(years[0].rc, CRect(10, 37, 10 + 2 * w, 62));
    EXPECT_EQ(years[1].rc, CRect(10 + (w + 2) * 2, 37, 10 + (w + 2) * 2 + 2 * w, 62));
    EXPECT_EQ(years[3].rc, CRect(10, 64, 10 + 2 * w, 89));
    const auto& months = years[0].months;
    ASSERT_EQ(months.size(), 5u);
    // Month rows start 54 below the last year row, at 118, hold three cells each, and the fourth
    // month wraps to 145.
    EXPECT_EQ(months[0].rc.top, 64 + 54);
    EXPECT_EQ(months[2].rc.top, 64 + 54);
    EXPECT_EQ(months[3].rc.top, 64 + 81);
    EXPECT_EQ(months[3].rc.left, 10);
    EXPECT_EQ(years[1].months[0].rc.top, 64 + 54);
    CRect frame;
    cal.GetFrame()->GetWindowRect(&frame);
    cal.ScreenToClient(&frame);
    EXPECT_EQ(frame.left, 1);
    // Five months end on the row at 145, so the frame starts at 145 + 54 = 199.
    EXPECT_EQ(frame.top, months[4].rc.top + 54);
    EXPECT_TRUE(cal.GetFrame()->IsWindowVisible());
    WriteShot(cal.GetWidget(), "calendar_days_four_years.png");
}

TEST_F(DayCalendar, ClickingAYearPicksItsFirstRecordingDay)
{
    Give({Day(2016, 12, 20), Day(2016, 12, 21), Day(2017, 1, 3), Day(2017, 2, 14)});
    filepage::Pump();
    // Startup messages are pumped and cleared first, so the counts below include only what the
    // clicks posted.
    env.Main().m_msgs.clear();
    filepage::Click(cal, Centre(cal.GetYearCells()[1].rc));
    int ymd[3];
    cal.GetDate(ymd);
    EXPECT_EQ(ymd[0], 2017);
    EXPECT_EQ(ymd[1], 1);
    EXPECT_EQ(ymd[2], 3);
    // The pick is posted to the main window, so the check waits for it to be pumped instead of
    // reading the count at once.
    EXPECT_TRUE(PumpUntil([&] { return env.Main().Count(WM_DATE_PICKED) == 1; }));
    EXPECT_EQ(cal.GetMonthCalendar()->m_dwMarkMask, 1u << 3);

    // The February cell of 2017, then the already chosen month: nothing more.
    filepage::Click(cal, Centre(cal.GetYearCells()[1].months[1].rc));
    cal.GetDate(ymd);
    EXPECT_EQ(ymd[1], 2);
    EXPECT_EQ(ymd[2], 14);
    filepage::Click(cal, Centre(cal.GetYearCells()[1].months[1].rc));
    // Clicking the month already chosen and then its own year posts nothing, leaving the count at
    // two; the extra pump below catches any late third message.
    filepage::Click(cal, Centre(cal.GetYearCells()[1].rc));
    EXPECT_TRUE(PumpUntil([&] { return env.Main().Count(WM_DATE_PICKED) == 2; }));
    filepage::Pump();
    EXPECT_EQ(env.Main().Count(WM_DATE_PICKED), 2u);
    const SYSTEMTIME start = cal.GetDayStart();
    const SYSTEMTIME end = cal.GetDayEnd();
    EXPECT_EQ(start.wDay, 14);
    EXPECT_EQ(start.wHour, 0);
    EXPECT_EQ(end.wHour, 23);
    EXPECT_EQ(end.wMinute, 59);
    EXPECT_EQ(end.wSecond, 59);
    WriteShot(cal.GetWidget(), "calendar_days_february_2017.png");
}

TEST_F(DayCalendar, NoPickWhileLoading)
{
    Give({Day(2016, 12, 20), Day(2017, 1, 3)});
    BOOL loading = TRUE;
    // The check reads loading by reference, so the same click is ignored while it is TRUE and
    // takes effect once it turns FALSE.
    cal.SetBusyCheck([&] { return loading; });
    filepage::Pump();
    env.Main().m_msgs.clear();
    filepage::Click(cal, Centre(cal.GetYearCells()[1].rc));
    filepage::Pump();
    int ymd[3];
    cal.GetDate(ymd);
    EXPECT_EQ(ymd[0], 2016);
    EXPECT_EQ(env.Main().Count(WM_DATE_PICKED), 0u);
    loading = FALSE;
    filepage::Click(cal, Centre(cal.GetYearCells()[1].rc));
    cal.GetDate(ymd);
    EXPECT_EQ(ymd[0], 2017);
}

TEST_F(DayCalendar, DaysFromGroupsWhenThePlugInGaveNone)
{
    std::vector<_tagRecGroupEx> groups(4);
    const int hours[4] = {9, 10, 11, 8};
    for (size_t i = 0; i < groups.size(); ++i) {
        memset(&groups[i], 0, sizeof(groups[i]));
        groups[i].group.nCount = 1;
        groups[i].group.stStart.wYear = static_cast<WORD>(i == 3 ? 2016 : 2017);
        groups[i].group.stStart.wMonth = static_cast<WORD>(i == 3 ? 12 : 1);
        groups[i].group.stStart.wDay = static_cast<WORD>(i == 3 ? 31 : 3);
        groups[i].group.stStart.wHour = static_cast<WORD>(hours[i]);
        snprintf(groups[i].group.szFile[0], 260,
                 i == 3 ? "D:\\rec\\2016-12-31\\ch1_%zu.h264" : "/rec/2017-01-03/ch1_%zu.h264", i);
    }
    std::vector<_tagRecDay> days;
    // With no days given, SetDays fills days from the groups: one day per start date, sorted, each
    // path being the first file's folder with its trailing separator, whether written with slashes
    // or backslashes.
    cal.SetDays(days, groups);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_STREQ(days[0].szPath, "D:\\rec\\2016-12-31\\");
    EXPECT_EQ(days[0].nDay, 31);
    EXPECT_STREQ(days[1].szPath, "/rec/2017-01-03/");
    EXPECT_EQ(days[1].nYear, 2017);
    EXPECT_EQ(cal.GetYearCells().size(), 2u);
}

TEST(DayCalendarStart, ShowsTheCurrentMonthFullyMarked)
{
    Env env;
    CWndCalendar cal;
    SYSTEMTIME st{};
    GetLocalTime(&st);
    // A calendar given no days shows the current month with every day marked and day 1 selected.
    EXPECT_EQ(static_cast<int>(cal.GetDates().size()), DaysInMonth(st.wYear, st.wMonth));
    EXPECT_EQ(cal.m_nYear, st.wYear);
    EXPECT_EQ(cal.m_nMonth, st.wMonth);
    EXPECT_EQ(cal.m_nDay, 1);
}
