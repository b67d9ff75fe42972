// The calendar of the File page: the years and months that hold recordings as rows of cells, and
// under them the month calendar of the chosen month with its recording days marked. A pick reaches
// the main window as WM_DATE_PICKED through the hosted month calendar.
#pragma once

#include <functional>
#include <vector>

#include "Calendar.h"
#include "MainViews.h"
#include "RecGroupEx.h"
#include "RecRecords.h"
#include "win/afxwin.h"

class CWndCalendar : public CWnd, public ICalendarView {
public:
    struct Date {
        int nYear;
        int nMonth;
        int nDay;
    };
    struct MonthCell {
        int nMonth = 0;
        CRect rc;
        DWORD dwMask = 0;  // bit n: day n holds recordings
    };
    struct YearCell {
        int nYear = 0;
        CRect rc;
        std::vector<MonthCell> months;
    };
    enum { IDC_FRAME = 4042 };

    CWndCalendar();
    ~CWndCalendar() override;

    // The recording days; when there are none, the days are taken from the groups and appended to
    // the caller's day list (one per date, the folder of the group's first file; new records the
    // caller owns).
    void SetDays(std::vector<_tagRecDay*>& days, const std::vector<_tagRecGroupEx*>& groups);
    // The same for lists held by value.
    void SetDays(std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupEx>& groups) override;
    void SetDate(const int ymd[3]) override;
    void GetDate(int ymd[3]) const override;
    void ClearDates();
    // The main window's loading popup: while it answers TRUE, clicks on the cells are ignored.
    void SetBusyCheck(std::function<BOOL()> busy) { m_busy = std::move(busy); }

    const std::vector<Date>& GetDates() const { return m_dates; }
    const std::vector<YearCell>& GetYearCells() const { return m_years; }
    DWORD GetDayMask() const { return m_dwDayMask; }
    CCalendarFrm* GetFrame() const { return m_pFrame; }
    CCalendar* GetMonthCalendar() const { return m_pFrame != nullptr ? &m_pFrame->GetCalendar() : nullptr; }

    int m_nYear = 0;
    int m_nMonth = 0;
    int m_nDay = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void AddDate(const Date& date);
    // Sorted, without repeats, whatever order the dates came in.
    void TakeDates(std::vector<Date> dates);
    void SetDaysFromDays(const std::vector<Date>& dates);
    void Layout();
    void BuildCells(int x0, int y0, int x1, int y1);
    void SelectFirst();
    void ApplyDate(BOOL bNotify);
    // Shows the month calendar under the month cells of the chosen year, or hides it.
    void PlaceFrame();
    const YearCell* FindYear(int year) const;
    static DWORD FirstDayOf(DWORD mask);
    static void DrawCell(CDC& dc, const CRect& rc, const CString& text, BOOL bSelected);

    std::vector<Date> m_dates;
    std::vector<YearCell> m_years;
    DWORD m_dwDayMask = 0;
    CRect m_rcCells;
    CRect m_rcTitle;
    CFont m_font;  // the title and cell texts
    CCalendarFrm* m_pFrame = nullptr;
    std::function<BOOL()> m_busy;
};
