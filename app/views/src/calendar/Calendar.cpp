// Month calendar: header band, 6 x 7 grid of day cells, marked recording days, one selected day.

#include "Calendar.h"

#include "GlobalFont.h"
#include "Language.h"
#include "WindowMessages.h"
#include "MemDCEx.h"

// Returns 0 for a month outside 1..12, so a loop over days 1..DaysInMonth does nothing and every
// range check against it rejects the day.
int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    return GetMonthDays(year, month);
}

// Counts days modulo 7 from a fixed origin to the end of year - 1, adds the month's offset in a
// common year from t, and adds the leap day after February; 0 is Sunday. For 1 January 2024: y =
// 2023, 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 = 1, a Monday.
int DayOfWeek(int year, int month, int day)
{
    static const int t[12] = {0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5};
    if (month < 1 || month > 12) return 0;
    const int y = year - 1;
    int n = y + y / 4 - y / 100 + y / 400 + t[month - 1] + day;
    if (month > 2 && IsLeapYear(year)) ++n;
    // The double modulo keeps the result in 0..6 when y, and so n, is negative.
    return ((n % 7) + 7) % 7;
}

BEGIN_MESSAGE_MAP(CCalendar, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CCalendar::CCalendar()
{
    // Today as the user sees it, not UTC: near midnight the two name different days.
    SYSTEMTIME st{};
    GetLocalTime(&st);
    m_wYear = st.wYear;
    m_wMonth = st.wMonth;
    m_wDay = st.wDay;
    // Brushes for the filled cell states; the text colours are set cell by cell in OnPaint.
    m_brSel.CreateSolidBrush(m_clrSelBk);
    m_brHead.CreateSolidBrush(m_clrHeadBk);
    m_brMark.CreateSolidBrush(m_clrMarkBk);
    m_brPick.CreateSolidBrush(m_clrPickBk);
}

CCalendar::~CCalendar()
{
    // The window is destroyed here if it still exists, so its handle does not outlive the object.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

BOOL CCalendar::Create(const RECT& rect, CWnd* pParent, UINT nID)
{
    LPCTSTR cls = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS, nullptr,
                                      static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Only the top-left corner of rect is used; the size is always kWidth x kHeight.
    const CRect rc(rect.left, rect.top, rect.left + kWidth, rect.top + kHeight);
    if (!CWnd::Create(cls, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rc, pParent, nID)) return FALSE;
    UpdateWindow();
    return TRUE;
}

// Days are checked against DaysInMonth, so the last day differs by month. The same date again
// returns FALSE without repainting, notifying or clearing the picked day.
BOOL CCalendar::SetDate(int year, int month, int day, BOOL bNotify)
{
    // Month and day 0 name no date; day 0 used to stand for the last day of the month before.
    if (year > 5000 || year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return FALSE;
    if (year == m_wYear && month == m_wMonth && day == m_wDay) return FALSE;
    m_wYear = static_cast<WORD>(year);
    m_wMonth = static_cast<WORD>(month);
    m_wDay = static_cast<WORD>(day);
    m_nPickedDay = -1;
    // SetDate may run before Create, when there is nothing to repaint.
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
    if (bNotify) NotifyParent();
    return TRUE;
}

// The year goes in the high word of wParam, the month in the low word and the day in lParam. 17
// May 2024 posts wParam 2024 << 16 | 5 and lParam 17. Because the message is posted, it arrives
// after the current handler returns.
void CCalendar::NotifyParent()
{
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    parent->PostMessage(WM_CALENDAR_PICK, (static_cast<WPARAM>(m_wYear) << 16) | m_wMonth, m_wDay);
}

// A month that starts on a Sunday starts in cell 7, so the first row always has a blank cell. Six
// rows still fit: the last index is at most 30 + 7 = 37, which is row 5.
int CCalendar::FirstCell() const
{
    const int f = DayOfWeek(m_wYear, m_wMonth, 1);
    return f == 0 ? 7 : f;
}

// This is the inverse of CellOfDay. May 2024 starts on a Wednesday (FirstCell 3), so row 0, column
// 3 gives 0 + 3 - 3 + 1 = day 1.
int CCalendar::DayAtCell(int row, int col) const
{
    if (row < 0 || row > 5 || col < 0 || col > 6) return 0;
    const int day = row * 7 + col - FirstCell() + 1;
    return (day >= 1 && day <= DaysInMonth(m_wYear, m_wMonth)) ? day : 0;
}

// The rectangle is in client coordinates, from the grid origin. It is empty for a day outside the
// month.
CRect CCalendar::CellOfDay(int day) const
{
    if (day < 1 || day > DaysInMonth(m_wYear, m_wMonth)) return CRect();
    const int index = day - 1 + FirstCell();
    const int x = kGridLeft + (index % 7) * kCellW;
    const int y = kGridTop + (index / 7) * kCellH;
    return CRect(x, y, x + kCellW, y + kCellH);
}

// OnPaint covers the whole client area from a memory DC, so erasing would only flicker.
BOOL CCalendar::OnEraseBkgnd(CDC*) { return TRUE; }

void CCalendar::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDCEx dc(&paint, &rc);
    dc.FillSolidRect(&rc, m_clrNormalBk);
    HFONT font = CGlobalFont::Normal();
    HGDIOBJ oldFont = font != nullptr ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);

    // Header band with the weekday names, Sunday first.
    const CRect band(rc.left + 1, rc.top + 1, rc.right - 1, rc.top + 21);
    dc.FillRect(&band, &m_brHead);
    dc.SetTextColor(m_clrHeadText);
    static const int kDayNames[7] = {20507, 20501, 20502, 20503, 20504, 20505, 20506};
    // Names wider than their column ("Wed" in 22 pixels) run together: then every name is cut to two
    // letters, so that they stay apart and alike.
    CString names[7];
    bool cut = false;
    for (int i = 0; i < 7; ++i) {
        names[i] = LangString(kDayNames[i]);
        // One name that is too wide, and longer than two letters, is enough to cut all seven.
        cut = cut || (names[i].GetLength() > 2 && dc.GetTextExtent(names[i]).cx > kCellW - 2);
    }
    for (int i = 0; i < 7; ++i) {
        CRect cell(rc.left + 9 + i * kCellW, rc.top + 3, rc.left + 9 + (i + 1) * kCellW, band.bottom);
        const CString name = cut ? names[i].Left(2) : names[i];
        dc.DrawText(name, &cell, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    // Day cells.
    const int days = DaysInMonth(m_wYear, m_wMonth);
    for (int day = 1; day <= days; ++day) {
        CRect cell = CellOfDay(day);
        cell.OffsetRect(rc.left, rc.top);
        const BOOL marked = IsMarked(day);
        const BOOL selected = day == m_wDay;
        COLORREF text = m_clrNormalText;
        // A marked day that is selected or picked gets the pick colours. Other marked days get the
        // mark colours, and an unmarked selected day gets the selection colours. Every other day
        // keeps the plain background.
        if (marked && (selected || day == m_nPickedDay)) {
            dc.FillRect(&cell, &m_brPick);
            text = m_clrPickText;
        } else if (marked) {
            dc.FillRect(&cell, &m_brMark);
            text = m_clrMarkText;
        } else if (selected) {
            dc.FillRect(&cell, &m_brSel);
            text = m_clrSelText;
        }
        dc.SetTextColor(text);
        CString number;
        // The width of 2 pads single digits with a space, so they line up with two-digit days.
        number.Format(L"%2d", day);
        dc.TextOut(cell.left + 4, cell.top + 2, number);
    }

    if (oldFont != nullptr) dc.SelectObject(oldFont);
}

void CCalendar::OnLButtonDown(UINT, CPoint point)
{
    // Focus moves even when the click lands on no day.
    SetFocus();
    if (point.x < kGridLeft || point.y < kGridTop) return;
    // Clicks right of or below the grid give a row or column out of range, and DayAtCell then
    // answers 0.
    const int col = (point.x - kGridLeft) / kCellW;
    const int row = (point.y - kGridTop) / kCellH;
    // The blank cells before day 1 and after the last day are not days.
    const int day = DayAtCell(row, col);
    if (day == 0 || day == m_wDay) return;
    // Picking an unmarked day while the current day is marked remembers the old day in
    // m_nPickedDay, so it keeps the pick colours. Picking a marked day forgets it. Going from one
    // unmarked day to another leaves the remembered day as it was.
    if (IsMarked(day)) {
        m_nPickedDay = -1;
    } else if (IsMarked(m_wDay)) {
        m_nPickedDay = static_cast<short>(m_wDay);
    }
    m_wDay = static_cast<WORD>(day);
    Invalidate(FALSE);
    // Unlike SetDate, a click always notifies, and it keeps m_nPickedDay.
    NotifyParent();
}

// ---- the host window ----

BEGIN_MESSAGE_MAP(CCalendarFrm, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_CALENDAR_PICK, &CCalendarFrm::OnCalendarPick)
END_MESSAGE_MAP()

BOOL CCalendarFrm::Create(const RECT& rect, CWnd* pParent, UINT nID)
{
    // There is no background brush: the child calendar fills the whole frame.
    LPCTSTR cls = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS, nullptr, nullptr);
    const CRect rc(rect.left, rect.top, rect.left + CCalendar::kWidth, rect.top + CCalendar::kHeight);
    if (!CWnd::Create(cls, L"", WS_CHILD | WS_VISIBLE, rc, pParent, nID)) return FALSE;
    UpdateWindow();
    return TRUE;
}

int CCalendarFrm::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    // The calendar sits at the frame's origin with the frame's own fixed size.
    m_calendar.Create(CRect(0, 0, CCalendar::kWidth, CCalendar::kHeight), this, IDC_CALENDAR);
    return 0;
}

void CCalendarFrm::OnDestroy()
{
    // The child is destroyed before the frame's own window goes.
    if (m_calendar.GetSafeHwnd() != nullptr) m_calendar.DestroyWindow();
    CWnd::OnDestroy();
}

LRESULT CCalendarFrm::OnCalendarPick(WPARAM, LPARAM)
{
    // The date is not carried in the message; it stays in the calendar's members.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_DATE_PICKED, 1026, 0);
    Invalidate();
    return 0;
}
