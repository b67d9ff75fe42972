// Recording-day calendar: year cells, month cells of the chosen year, the month calendar below.

#include "WndCalendar.h"

#include <algorithm>
#include <cstring>

#include "DrawFuncs.h"
#include "Language.h"
#include "MemDCEx.h"

namespace {
// Packs a date as yyyymmdd, so 17 May 2024 becomes 20240517. Order and equality of dates then
// become integer comparisons, as long as month and day stay below 100.
int Key(const CWndCalendar::Date& d) { return d.nYear * 10000 + d.nMonth * 100 + d.nDay; }
}  // namespace

BEGIN_MESSAGE_MAP(CWndCalendar, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CWndCalendar::CWndCalendar()
{
    // Until the first search every day of the current month shows as a recording day.
    SYSTEMTIME st{};
    // The current month is added in ascending order. The first AddDate also makes day 1 the chosen
    // date.
    GetLocalTime(&st);
    const int days = DaysInMonth(st.wYear, st.wMonth);
    for (int d = 1; d <= days; ++d)
        AddDate(Date{st.wYear, st.wMonth, d});
    m_nYear = st.wYear;
    m_nMonth = st.wMonth;
    m_nDay = 1;
    for (const Date& d : m_dates)
        m_dwDayMask |= 1u << d.nDay;
}

CWndCalendar::~CWndCalendar()
{
    // DestroyWindow runs OnDestroy, which deletes the frame and nulls the pointer. The delete here
    // then covers only the case with no window.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
    delete m_pFrame;
}

void CWndCalendar::AddDate(const Date& date)
{
    const bool wasEmpty = m_dates.empty();
    // Inserting at the lower bound keeps m_dates sorted. A date already present is dropped.
    auto it = std::lower_bound(m_dates.begin(), m_dates.end(), date,
                               [](const Date& a, const Date& b) { return Key(a) < Key(b); });
    if (it != m_dates.end() && Key(*it) == Key(date)) return;
    m_dates.insert(it, date);
    // Only the first date into an empty list becomes the chosen date; later dates leave it alone.
    if (wasEmpty) {
        m_nYear = date.nYear;
        m_nMonth = date.nMonth;
        m_nDay = date.nDay;
    }
}

void CWndCalendar::TakeDates(std::vector<Date> dates)
{
    // The cells need ascending dates: one cell per year and per month whatever order they came in.
    std::sort(dates.begin(), dates.end(), [](const Date& a, const Date& b) { return Key(a) < Key(b); });
    // std::unique removes only adjacent repeats, which is why the list is sorted first.
    dates.erase(std::unique(dates.begin(), dates.end(), [](const Date& a, const Date& b) { return Key(a) == Key(b); }),
                dates.end());
    // The list is replaced as a whole; the chosen date and the day mask are left to the caller.
    m_dates = std::move(dates);
}

void CWndCalendar::ClearDates()
{
    m_dates.clear();
    m_years.clear();
    m_nYear = m_nMonth = m_nDay = 0;
}

void CWndCalendar::SetDaysFromDays(const std::vector<Date>& dates)
{
    // The order matters. Layout builds m_years from the new dates, SelectFirst reads m_years, and
    // only then is the window repainted.
    ClearDates();
    TakeDates(dates);
    Layout();
    SelectFirst();
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CWndCalendar::SetDays(std::vector<_tagRecDay*>& days, const std::vector<_tagRecGroupEx*>& groups)
{
    std::vector<Date> dates;
    // A non-empty day list wins, and the groups are ignored. Null entries are skipped.
    if (!days.empty()) {
        for (const _tagRecDay* d : days) {
            if (d != nullptr) dates.push_back(Date{d->nYear, d->nMonth, d->nDay});
        }
        SetDaysFromDays(dates);
        return;
    }
    std::vector<std::pair<Date, const _tagRecGroupEx*>> firsts;
    for (const _tagRecGroupEx* g : groups) {
        if (g == nullptr) continue;
        const Date d{g->group.stStart.wYear, g->group.stStart.wMonth, g->group.stStart.wDay};
        // The first group met for a date is kept. The search is linear, so the cost grows with
        // dates times groups.
        const bool seen =
            std::any_of(firsts.begin(), firsts.end(), [&](const auto& f) { return Key(f.first) == Key(d); });
        if (!seen) firsts.emplace_back(d, g);
    }
    std::stable_sort(firsts.begin(), firsts.end(),
                     [](const auto& a, const auto& b) { return Key(a.first) < Key(b.first); });
    for (const auto& [date, g] : firsts) {
        auto* day = new _tagRecDay{};
        day->nYear = date.nYear;
        day->nMonth = date.nMonth;
        day->nDay = date.nDay;
        // The day's folder: the first file's path up to and including its last separator.
        const char* path = g->group.szFile[0];
        // strnlen is bounded by the field size, so a file name that fills the field without a
        // terminator is still read safely.
        const size_t len = strnlen(path, sizeof(g->group.szFile[0]));
        const char* sep = nullptr;
        for (size_t i = 0; i < len; ++i) {
            if (path[i] == '/') sep = path + i;
        }
        // Backslashes are searched only when the path holds no '/' at all. "D:\rec\a.mp4" gives
        // keep 7, "D:\rec\". A path with no separator gives an empty folder.
        if (sep == nullptr) {
            for (size_t i = 0; i < len; ++i) {
                if (path[i] == '\\') sep = path + i;
            }
        }
        const size_t keep = sep != nullptr ? static_cast<size_t>(sep - path) + 1 : 0;
        // The record was zero-initialised, and at most size - 1 bytes are copied, so szPath stays
        // terminated.
        memcpy(day->szPath, path, std::min(keep, sizeof(day->szPath) - 1));
        days.push_back(day);
        dates.push_back(date);
    }
    SetDaysFromDays(dates);
}

void CWndCalendar::SetDays(std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupEx>& groups)
{
    std::vector<_tagRecDay*> dayPtrs;
    for (_tagRecDay& d : days)
        dayPtrs.push_back(&d);
    std::vector<_tagRecGroupEx*> groupPtrs;
    for (const _tagRecGroupEx& g : groups)
        groupPtrs.push_back(const_cast<_tagRecGroupEx*>(&g));
    const size_t before = dayPtrs.size();
    SetDays(dayPtrs, groupPtrs);
    // Entries from index before onward are heap copies made by the pointer overload. They are
    // copied into days and freed here. Pushing into days can move its elements, but the earlier
    // pointers into it are not read again.
    for (size_t i = before; i < dayPtrs.size(); ++i) {
        days.push_back(*dayPtrs[i]);
        delete dayPtrs[i];
    }
}

void CWndCalendar::SetDate(const int ymd[3])
{
    m_nYear = ymd[0];
    m_nMonth = ymd[1];
    m_nDay = ymd[2];
    // The month calendar takes the date without notifying. It rejects a date that does not exist,
    // and then GetDate still answers the old date from the frame.
    if (m_pFrame != nullptr) m_pFrame->GetCalendar().SetDate(m_nYear, m_nMonth, m_nDay, FALSE);
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CWndCalendar::GetDate(int ymd[3]) const
{
    // The frame's date wins because a click on a day changes the calendar's day without touching
    // m_nDay.
    if (m_pFrame != nullptr) {
        const CCalendar& c = m_pFrame->GetCalendar();
        ymd[0] = c.m_wYear;
        ymd[1] = c.m_wMonth;
        ymd[2] = c.m_wDay;
    } else {
        ymd[0] = m_nYear;
        ymd[1] = m_nMonth;
        ymd[2] = m_nDay;
    }
}

// The pointer stays valid only until BuildCells next clears m_years.
const CWndCalendar::YearCell* CWndCalendar::FindYear(int year) const
{
    for (const YearCell& y : m_years) {
        if (y.nYear == year) return &y;
    }
    return nullptr;
}

// Answers the lowest day bit in 1..31. A mask with bits 5 and 9 gives 5. An empty mask gives 32,
// which CCalendar::SetDate rejects.
DWORD CWndCalendar::FirstDayOf(DWORD mask)
{
    DWORD day = 1;
    while (day < 32 && (mask & (1u << day)) == 0)
        ++day;
    return day;
}

void CWndCalendar::SelectFirst()
{
    // With no cells, the members take the month calendar's date. Without a frame, they keep what
    // they had.
    if (m_years.empty()) {
        if (m_pFrame != nullptr) {
            const CCalendar& c = m_pFrame->GetCalendar();
            m_nYear = c.m_wYear;
            m_nMonth = c.m_wMonth;
            m_nDay = c.m_wDay;
        }
        return;
    }
    const YearCell& y = m_years.front();
    m_nYear = y.nYear;
    // Every year cell has at least one month, because years come only from dates.
    const MonthCell& m = y.months.front();
    m_nMonth = m.nMonth;
    m_dwDayMask = m.dwMask;
    m_nDay = static_cast<int>(FirstDayOf(m.dwMask));
    ApplyDate(FALSE);
}

void CWndCalendar::ApplyDate(BOOL bNotify)
{
    if (m_pFrame == nullptr || m_pFrame->GetSafeHwnd() == nullptr) return;
    CCalendar& c = m_pFrame->GetCalendar();
    // The marks are set before the date. The explicit repaint below is needed because SetDate
    // returns early, without repainting, when only the marks changed.
    c.m_dwMarkMask = m_dwDayMask;
    c.SetDate(m_nYear, m_nMonth, m_nDay, bNotify);
    c.Invalidate(FALSE);
    PlaceFrame();
}

void CWndCalendar::Layout()
{
    if (GetSafeHwnd() == nullptr) {
        // Without a window, the cells are built over a zero-width area. Their rectangles are
        // meaningless, but the year and month lists exist for SelectFirst.
        BuildCells(10, 37, 10, 37);
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    m_rcTitle.SetRect(rc.left + 10, rc.top + 10, rc.right, rc.top + 35);
    m_rcCells.SetRect(rc.left + 10, rc.top + 37, rc.right - 10, rc.bottom - 10);
    BuildCells(m_rcCells.left, m_rcCells.top, m_rcCells.right, m_rcCells.bottom);
    PlaceFrame();
}

void CWndCalendar::BuildCells(int x0, int y0, int x1, int)
{
    m_years.clear();
    // Each cell is 2w wide, and columns are 2(w + 2) apart, three to a row. A width of 280 gives w
    // = 38, cells 76 wide, and columns at x0, x0 + 80 and x0 + 160.
    const int w = (x1 - x0) / 7 - 2;
    auto place = [&](int column, int top) {
        const int left = x0 + column * (w + 2) * 2;
        return CRect(left, top, left + 2 * w, top + 25);
    };
    int yearTop = y0;
    for (const Date& d : m_dates) {
        // This skips repeats only because m_dates is sorted, so each year's dates are adjacent.
        if (!m_years.empty() && m_years.back().nYear == d.nYear) continue;
        const int n = static_cast<int>(m_years.size());
        // Year cells wrap to a new row, 27 pixels lower, after every third year.
        if (n > 0 && n % 3 == 0) yearTop += 27;
        YearCell cell;
        cell.nYear = d.nYear;
        cell.rc = place(n % 3, yearTop);
        m_years.push_back(cell);
    }
    // Each year's months start on their own rows below the last year row.
    for (YearCell& year : m_years) {
        // Column 0 adds another 27, so every year's first month row is 54 below the last year row.
        // All years share these rectangles; only the chosen year's months are drawn and hit.
        int top = yearTop + 27;
        int column = 0;
        for (const Date& d : m_dates) {
            if (d.nYear != year.nYear) continue;
            if (year.months.empty() || year.months.back().nMonth != d.nMonth) {
                if (column % 3 == 0) top += 27;
                MonthCell m;
                m.nMonth = d.nMonth;
                m.rc = place(column % 3, top);
                year.months.push_back(m);
                ++column;
            }
            // Days outside 1..31 get no bit.
            if (d.nDay > 0 && d.nDay < 32) year.months.back().dwMask |= 1u << d.nDay;
        }
    }
}

void CWndCalendar::PlaceFrame()
{
    if (m_pFrame == nullptr || m_pFrame->GetSafeHwnd() == nullptr || GetSafeHwnd() == nullptr) return;
    const YearCell* year = FindYear(m_nYear);
    if (year == nullptr || year->months.empty()) {
        m_pFrame->ShowWindow(SW_HIDE);
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    // The frame sits 54 below the top of the last month row, as wide and high as the whole client
    // area.
    const int y = year->months.back().rc.top + 54;
    CRect want(1, y, 1 + rc.Width(), y + rc.Height());
    CRect now;
    m_pFrame->GetWindowRect(&now);
    ScreenToClient(&now);
    // The frame is moved only when its place changed, and without a repaint, because ApplyDate and
    // Layout call this often.
    if (now != want) m_pFrame->MoveWindow(&want, FALSE);
    if (!m_pFrame->IsWindowVisible()) m_pFrame->ShowWindow(SW_SHOW);
}

int CWndCalendar::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_pFrame = new CCalendarFrm;
    if (!m_pFrame->Create(CRect(0, 0, CCalendar::kWidth, CCalendar::kHeight), this, IDC_FRAME)) {
        delete m_pFrame;
        m_pFrame = nullptr;
        // Creation still succeeds without a month calendar; every user of m_pFrame checks it for
        // null.
        return 0;
    }
    m_pFrame->ShowWindow(SW_SHOW);
    // Layout must come first: ApplyDate's PlaceFrame looks up the chosen year among the cells.
    Layout();
    ApplyDate(FALSE);
    return 0;
}

void CWndCalendar::OnDestroy()
{
    if (m_pFrame != nullptr) {
        if (m_pFrame->GetSafeHwnd() != nullptr) m_pFrame->DestroyWindow();
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    CWnd::OnDestroy();
}

void CWndCalendar::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A zero size, as when minimised, leaves the cells as they were.
    if (cx > 0 && cy > 0) {
        Layout();
        Invalidate(FALSE);
    }
}

BOOL CWndCalendar::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndCalendar::DrawCell(CDC& dc, const CRect& rc, const CString& text, BOOL bSelected)
{
    if (bSelected) {
        GradientFillRect(dc.m_hDC, rc, RGB(225, 225, 225), RGB(187, 187, 187));
        DrawRoundRectFrame(dc.m_hDC, rc.left, rc.top, rc.right, rc.bottom, 2, 2, RGB(127, 127, 127));
    }
    // DrawText takes a non-const rectangle, hence the copy.
    CRect box = rc;
    dc.DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CWndCalendar::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CMemDCEx dc(&paint, &rc);

    dc.FillSolidRect(&rc, RGB(254, 253, 251));
    DrawRoundRectFrame(dc.m_hDC, rc.left, rc.top, rc.right, rc.bottom, 7, 7, RGB(127, 127, 127));
    DrawCorners(dc.m_hDC, rc.left, rc.top, rc.right, rc.bottom, RGB(230, 230, 230), TRUE, TRUE, TRUE, TRUE);

    dc.SetBkMode(TRANSPARENT);
    HGDIOBJ oldFont = dc.SelectObject(KeptSysFont(m_font, 14, FW_NORMAL));
    dc.SetTextColor(RGB(0, 0, 0));
    CRect title = m_rcTitle;
    dc.DrawText(LangString(11101), &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    DrawLine(dc.m_hDC, POINT{rc.left, m_rcTitle.bottom}, POINT{rc.right, m_rcTitle.bottom}, RGB(127, 127, 127));

    dc.SetTextColor(RGB(0, 99, 255));
    for (const YearCell& y : m_years) {
        CString text;
        text.Format(L"%d", y.nYear);
        DrawCell(dc, y.rc, text, y.nYear == m_nYear);
    }
    if (const YearCell* year = FindYear(m_nYear)) {
        for (const MonthCell& m : year->months) {
            // Months 1..12 look up their text by an id offset by the month; any other value shows
            // "00".
            CString text = (m.nMonth >= 1 && m.nMonth <= 12) ? LangString(11140 + m.nMonth) : CString(L"00");
            DrawCell(dc, m.rc, text, m.nMonth == m_nMonth);
        }
    }
    dc.SelectObject(oldFont);
}

void CWndCalendar::OnLButtonDown(UINT, CPoint point)
{
    if (!m_rcCells.PtInRect(point)) return;
    // While the busy check answers TRUE, every click on the cells is dropped.
    if (m_busy && m_busy()) return;
    for (const YearCell& y : m_years) {
        // Year cells are tested first; they lie in rows above the month cells, so the two never
        // overlap.
        if (!y.rc.PtInRect(point)) continue;
        if (y.nYear == m_nYear || y.months.empty()) return;
        m_nYear = y.nYear;
        m_nMonth = y.months.front().nMonth;
        m_dwDayMask = y.months.front().dwMask;
        m_nDay = static_cast<int>(FirstDayOf(m_dwDayMask));
        // Choosing a year also takes its first month and that month's first recording day. With
        // TRUE, the month calendar posts its pick, and the frame passes it on as WM_DATE_PICKED.
        // The date must differ from the calendar's, or nothing is posted.
        ApplyDate(TRUE);
        InvalidateRect(&m_rcCells, FALSE);
        return;
    }
    if (const YearCell* year = FindYear(m_nYear)) {
        for (const MonthCell& m : year->months) {
            if (!m.rc.PtInRect(point)) continue;
            if (m.nMonth == m_nMonth) return;
            m_nMonth = m.nMonth;
            m_dwDayMask = m.dwMask;
            m_nDay = static_cast<int>(FirstDayOf(m_dwDayMask));
            ApplyDate(TRUE);
            InvalidateRect(&m_rcCells, FALSE);
            return;
        }
    }
}
