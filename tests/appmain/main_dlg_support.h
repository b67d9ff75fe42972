// The main window's tests read what its pages show and drive them as a user does: the days of the
// calendar, the shown list (the video grid's playlist), a click on a day; plus an application object
// whose main window is the dialog under test (the views reach it as the main window) and small views
// a test hands over in place of the real ones.
#pragma once

#include <string>
#include <vector>

#include "CommonFunc.h"
#include "DlgPanelFile.h"
#include "KorvaneApp.h"
#include "KorvaneDlg.h"
#include "search_support.h"
#include "win/text.h"

namespace maintest {

// The program's application object (its key table and message popups) with the dialog under test
// as its main window. Made before the test's message-box recorder, which then takes the boxes.
class CMainApp : public CKorvaneApp {
public:
    explicit CMainApp(CWnd* pMain) { m_pMainWnd = pMain; }
    ~CMainApp() override { m_pMainWnd = nullptr; }
};

// Criteria whose alarm filter a test sets; they count the device notices they get.
class CTestCriteria : public ISearchCriteriaView {
public:
    int GetHourMask() const override { return -1; }
    int GetAlarmFilter() const override { return m_nAlarm; }
    BOOL IsAlarmOnly() const override { return FALSE; }
    void UpdateAlarmTypes(const std::map<int, CString>*) override {}
    BOOL OnDeviceChange(UINT, DWORD_PTR) override
    {
        ++m_nDeviceChanges;
        return TRUE;
    }
    void EnableQuery(BOOL) override {}
    CString GetQueryPath() const override { return CString(); }

    int m_nAlarm = -1;
    int m_nDeviceChanges = 0;
};

// A grid that keeps the playlist and reports a conversion running.
class CExportingGrid : public IVideoGridView {
public:
    void SetGroupList(const std::vector<_tagRecGroupEx>* pGroups) override
    {
        m_vecGroups = pGroups != nullptr ? *pGroups : std::vector<_tagRecGroupEx>();
    }
    std::vector<_tagRecGroupEx>& GetGroupList() override { return m_vecGroups; }
    int GetCurGroup() const override { return -1; }
    BOOL PlayGroupAt(int) override { return FALSE; }
    BOOL PlayFile(const wchar_t*) override { return FALSE; }
    void StopPlay() override {}
    void SetPluginName(const char*) override {}
    BOOL IsExporting() const override { return TRUE; }
    HWND GetHwnd() const override { return nullptr; }

    std::vector<_tagRecGroupEx> m_vecGroups;
};

inline CWndCalendar& CalendarOf(CKorvaneDlg& dlg) { return dlg.GetFilePanel()->GetCalendar(); }

// The recording days the calendar holds, "YYYY-MM-DD".
inline std::vector<std::string> DaysOf(CKorvaneDlg& dlg)
{
    std::vector<std::string> out;
    for (const CWndCalendar::Date& d : CalendarOf(dlg).GetDates()) {
        char text[48];
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d", d.nYear, d.nMonth, d.nDay);
        out.push_back(text);
    }
    return out;
}

// The index of the calendar's selected day among its days; -1 when it is none of them.
inline int SelectedDayOf(CKorvaneDlg& dlg)
{
    int ymd[3] = {0, 0, 0};
    CalendarOf(dlg).GetDate(ymd);
    const auto& dates = CalendarOf(dlg).GetDates();
    for (size_t i = 0; i < dates.size(); ++i) {
        if (dates[i].nYear == ymd[0] && dates[i].nMonth == ymd[1] && dates[i].nDay == ymd[2])
            return static_cast<int>(i);
    }
    return -1;
}

// The shown list, one "start | channels | alarm types" line per group, in list order.
inline std::vector<std::string> RowsOf(CKorvaneDlg& dlg)
{
    std::vector<std::string> out;
    if (dlg.GetVideoGrid() == nullptr) return out;
    for (const _tagRecGroupEx& g : dlg.GetVideoGrid()->GetGroupList()) {
        const SYSTEMTIME& st = g.group.stStart;
        char start[64];
        std::snprintf(start, sizeof(start), "%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond);
        const std::string alarm = g.group.nAlarm != 0 ? CStringToUtf8(FormatAlarmType(g.group)).GetString() : "";
        out.push_back(std::string(start) + " | " + std::to_string(g.group.nCount) + " | " + alarm);
    }
    return out;
}

inline QPoint CentreOf(const CRect& rc) { return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2); }

// Clicks the day's cells as a user picks it: its year and month cells when another is shown, then the
// day in the month calendar. Each click that changes the date is a pick.
inline void ClickDay(CKorvaneDlg& dlg, int index)
{
    CWndCalendar& cal = CalendarOf(dlg);
    const auto& dates = cal.GetDates();
    ASSERT_LT(static_cast<size_t>(index), dates.size());
    const CWndCalendar::Date d = dates[static_cast<size_t>(index)];
    for (const CWndCalendar::YearCell& y : cal.GetYearCells()) {
        if (y.nYear != d.nYear) continue;
        if (cal.m_nYear != d.nYear) {
            const QPoint p = CentreOf(y.rc);
            searchtest::ClickAt(cal.GetWidget(), p.x(), p.y());
        }
        for (const CWndCalendar::MonthCell& m : y.months) {
            if (m.nMonth == d.nMonth && cal.m_nMonth != d.nMonth) {
                const QPoint p = CentreOf(m.rc);
                searchtest::ClickAt(cal.GetWidget(), p.x(), p.y());
            }
        }
    }
    CCalendar* month = cal.GetMonthCalendar();
    ASSERT_NE(month, nullptr);
    const QPoint p = CentreOf(month->CellOfDay(d.nDay));
    searchtest::ClickAt(month->GetWidget(), p.x(), p.y());
}

}  // namespace maintest
