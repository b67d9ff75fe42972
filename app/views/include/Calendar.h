// The owner-drawn month calendar of the File page (CCalendar), the window that hosts it and turns
// its pick into WM_DATE_PICKED for the main window (CCalendarFrm), and the calendar arithmetic both
// use.
#pragma once

#include "CommonFunc.h"
#include "win/afxwin.h"

// IsLeapYear comes with the common functions (CommonFunc.h).
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// 0 = Sunday ... 6 = Saturday. Day 0 is the last day of the month before.
int DayOfWeek(int year, int month, int day);

class CCalendar : public CWnd {
public:
    CCalendar();
    ~CCalendar() override;

    using CWnd::Create;
    // A 170 x 150 child at the rectangle's top-left corner.
    virtual BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);
    // FALSE without change for a date that does not exist (year above 5000, month or day 0, day past
    // the month's end) or equals the current one. With bNotify the parent gets WM_CALENDAR_PICK.
    BOOL SetDate(int year, int month, int day, BOOL bNotify);

    // Grid geometry in client pixels.
    enum { kWidth = 170, kHeight = 150, kGridLeft = 8, kGridTop = 26, kCellW = 22, kCellH = 20 };
    // The day shown in the cell (row 0..5, column 0..6) of the shown month; 0 for a cell that is
    // not a day of it.
    int DayAtCell(int row, int col) const;
    // The cell rectangle of a day of the shown month (empty for a day outside it).
    CRect CellOfDay(int day) const;

    WORD m_wYear = 0;
    WORD m_wMonth = 0;
    WORD m_wDay = 0;
    short m_nPickedDay = -1;
    DWORD m_dwMarkMask = 0;

    COLORREF m_clrNormalBk = RGB(255, 255, 255);
    COLORREF m_clrNormalText = RGB(0, 0, 0);
    COLORREF m_clrSelBk = RGB(211, 209, 207);
    COLORREF m_clrSelText = RGB(26, 85, 233);
    COLORREF m_clrHeadBk = RGB(125, 124, 123);
    COLORREF m_clrHeadText = RGB(255, 255, 255);
    COLORREF m_clrMarkBk = RGB(0, 255, 255);
    COLORREF m_clrMarkText = RGB(255, 255, 255);
    COLORREF m_clrPickBk = RGB(255, 0, 0);
    COLORREF m_clrPickText = RGB(255, 255, 0);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    BOOL IsMarked(int day) const { return day > 0 && day < 32 && (m_dwMarkMask & (1u << day)) != 0; }
    // Weekday of the first day with Sunday counted as 7: the cell index of day 1.
    int FirstCell() const;
    void NotifyParent();

    CBrush m_brSel;
    CBrush m_brHead;
    CBrush m_brMark;
    CBrush m_brPick;
};

class CCalendarFrm : public CWnd {
public:
    CCalendarFrm() = default;
    ~CCalendarFrm() override = default;

    using CWnd::Create;
    virtual BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);
    CCalendar& GetCalendar() { return m_calendar; }

    enum { IDC_CALENDAR = 1536 };

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnCalendarPick(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CCalendar m_calendar;
};
