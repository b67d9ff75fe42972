// The interim pages of the main window.
#include "InterimPages.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "CommonFunc.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "Language.h"
#include "WindowMessages.h"
#include "win/text.h"

namespace {

// The page and heading backgrounds, the divider lines, and the fills for the selected row and the
// playing row.
constexpr COLORREF kPageBack = RGB(246, 246, 246);
constexpr COLORREF kHeadBack = RGB(225, 225, 225);
constexpr COLORREF kLine = RGB(200, 200, 200);
constexpr COLORREF kSelected = RGB(187, 208, 240);
constexpr COLORREF kPlaying = RGB(255, 226, 160);

// Insets the text 6 pixels from the left and 4 from the right. It draws one vertically centred
// line, cut with an ellipsis, and shows & literally.
void DrawCell(HDC hDC, const CString& text, int left, int top, int right, int bottom, UINT format = DT_LEFT)
{
    RECT rc{left + 6, top, right - 4, bottom};
    ::DrawText(hDC, text, -1, &rc, format | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

CString DayText(int y, int m, int d)
{
    CString s;
    s.Format(L"%04d-%02d-%02d", y, m, d);
    return s;
}

} // namespace

// ---- title strip ----
BEGIN_MESSAGE_MAP(CInterimTopBar, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CInterimTopBar::Make(CWnd* pParent)
{
    // Created visible at a 10 by 10 placeholder size, with no window class named.
    return CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, pParent->GetSafeHwnd(), 0);
}

// Returning TRUE skips erasing. OnPaint fills the whole client area itself.
BOOL CInterimTopBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CInterimTopBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    FillSolidRect(dc.m_hDC, rc, RGB(52, 58, 66));
    // The large font is selected only for this paint, and the old one is put back afterwards.
    HGDIOBJ old = ::SelectObject(dc.m_hDC, static_cast<HGDIOBJ>(CGlobalFont::Large()));
    ::SetBkMode(dc.m_hDC, TRANSPARENT);
    ::SetTextColor(dc.m_hDC, RGB(240, 240, 240));
    RECT text{rc.left + 16, rc.top, rc.right - 16, rc.bottom};
    ::DrawText(dc.m_hDC, LangString(10005), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc.m_hDC, old);
}

// ---- results page ----
BEGIN_MESSAGE_MAP(CInterimResultsPage, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CInterimResultsPage::CInterimResultsPage()
{
    // Until a search the selection is today.
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // Until a search, the selection is today's local date, which may not be in m_dates.
    m_ymd[0] = now.wYear;
    m_ymd[1] = now.wMonth;
    m_ymd[2] = now.wDay;
}

BOOL CInterimResultsPage::Make(CWnd* pParent)
{
    // CS_DBLCLKS is needed for OnLButtonDblClk to receive double clicks. The page is created
    // hidden.
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"", WS_CHILD, 0, 0, 10, 10, pParent->GetSafeHwnd(), 0);
}

// days is taken by reference because, when it is empty, it is filled from the groups. The add
// lambda skips a date already in m_dates and returns false for it.
void CInterimResultsPage::SetDays(std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupEx>& groups)
{
    m_dates.clear();
    auto add = [this](int y, int m, int d) {
        for (const Date& k : m_dates) {
            if (k.y == y && k.m == m && k.d == d) return false;
        }
        m_dates.push_back(Date{y, m, d});
        return true;
    };
    if (!days.empty()) {
        // Repeated days collapse to one entry in m_dates, while days itself is left as given.
        for (const _tagRecDay& d : days) add(d.nYear, d.nMonth, d.nDay);
    } else {
        // No days from the recorder: the dates of the groups, each with its first file's folder.
        for (const _tagRecGroupEx& g : groups) {
            const SYSTEMTIME& st = g.group.stStart;
            // Only the first group of each date adds an entry to days.
            if (!add(st.wYear, st.wMonth, st.wDay)) continue;
            _tagRecDay day{};
            day.nYear = st.wYear;
            day.nMonth = st.wMonth;
            day.nDay = st.wDay;
            const char* first = g.group.szFile[0];
            const char* cut = std::strrchr(first, '/');
            // A backslash is looked for only when the name has no '/'.
            if (cut == nullptr) cut = std::strrchr(first, '\\');
            // Keeps the folder with its trailing separator, so "a/b/c.mp4" gives "a/b/". It copies
            // at most sizeof(szPath) - 1 bytes into the zeroed day, so the path stays terminated.
            // A name with no separator leaves the path empty.
            if (cut != nullptr) std::memcpy(day.szPath, first, std::min<size_t>(static_cast<size_t>(cut - first) + 1, sizeof(day.szPath) - 1));
            days.push_back(day);
        }
    }
    // The first recording day is selected.
    if (!m_dates.empty()) {
        m_ymd[0] = m_dates.front().y;
        m_ymd[1] = m_dates.front().m;
        m_ymd[2] = m_dates.front().d;
    }
    // May be called before the window exists, in which case only the data changes.
    if (m_hWnd != nullptr) Invalidate();
}

void CInterimResultsPage::SetDate(const int ymd[3])
{
    std::copy(ymd, ymd + 3, m_ymd);
    if (m_hWnd != nullptr) Invalidate();
}

void CInterimResultsPage::GetDate(int ymd[3]) const { std::copy(m_ymd, m_ymd + 3, ymd); }


void CInterimResultsPage::Refresh()
{
    if (m_hWnd != nullptr) Invalidate();
}

// Keeps only the pointer, so the vector must stay alive while the page may paint or take clicks.
// The playing row also becomes the selected row.
void CInterimResultsPage::SetRows(const std::vector<_tagRecGroupEx>* pRows, int nCurrent)
{
    m_pRows = pRows;
    m_nCurrent = nCurrent;
    m_nRowSel = nCurrent;
    Refresh();
}

std::vector<CString> CInterimResultsPage::GetDayTexts() const
{
    std::vector<CString> out;
    for (const Date& d : m_dates) out.push_back(DayText(d.y, d.m, d.d));
    return out;
}

std::vector<CString> CInterimResultsPage::GetRowTexts() const
{
    std::vector<CString> out;
    if (m_pRows == nullptr) return out;
    for (const _tagRecGroupEx& g : *m_pRows) {
        CString row;
        // Gives the same four columns that OnPaint draws, joined by " | ". The duration is divided
        // by 1000, and negative durations count as 0.
        row.Format(L"%s | %s | %d | %s", FormatDateTime(g.group.stStart).GetString(),
                   FormatTimeSpan(static_cast<unsigned>(std::max(0, g.group.nDuration)) / 1000).GetString(),
                   g.group.nCount, FormatAlarmType(g.group).GetString());
        out.push_back(row);
    }
    return out;
}

// Returns the index of m_ymd within m_dates, or -1 when the selected date is not listed.
int CInterimResultsPage::GetSelectedDay() const
{
    for (size_t i = 0; i < m_dates.size(); ++i) {
        if (m_dates[i].y == m_ymd[0] && m_dates[i].m == m_ymd[1] && m_dates[i].d == m_ymd[2]) return static_cast<int>(i);
    }
    return -1;
}

RECT CInterimResultsPage::GetDayRect(int nIndex) const
{
    // Day rows stack below the heading strip. Row i starts at kHeadHeight + i * kRowHeight in the
    // column left of kDayWidth.
    const int top = kHeadHeight + nIndex * kRowHeight;
    return RECT{0, top, kDayWidth, top + kRowHeight};
}

RECT CInterimResultsPage::GetRowRect(int nIndex) const
{
    CRect rc;
    GetClientRect(&rc);
    const int top = kHeadHeight + nIndex * kRowHeight;
    // List rows start one pixel right of kDayWidth, past the divider, and reach the client's right
    // edge.
    return RECT{kDayWidth + 1, top, rc.right, top + kRowHeight};
}

BOOL CInterimResultsPage::OnEraseBkgnd(CDC*) { return TRUE; }

void CInterimResultsPage::OnPaint()
{
    CPaintDC dc(this);
    const HDC hDC = dc.m_hDC;
    CRect rc;
    GetClientRect(&rc);
    FillSolidRect(hDC, rc, kPageBack);
    HGDIOBJ old = ::SelectObject(hDC, static_cast<HGDIOBJ>(CGlobalFont::Normal()));
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, RGB(30, 30, 30));

    // Headings.
    FillSolidRect(hDC, RECT{rc.left, rc.top, rc.right, kHeadHeight}, kHeadBack);
    const int x0 = kDayWidth + 1;
    // Column c runs from cols[c] to cols[c + 1]. That gives widths of 190, 100 and 80 pixels, and
    // the last column takes the rest.
    const int cols[] = {x0, x0 + 190, x0 + 290, x0 + 370, rc.right};
    DrawCell(hDC, LangString(11101), 0, 0, kDayWidth, kHeadHeight);
    const int heads[] = {12015, 12016, 12017, 12018};
    for (int c = 0; c < 4; ++c) DrawCell(hDC, LangString(heads[c]), cols[c], 0, cols[c + 1], kHeadHeight);

    // Days.
    for (size_t i = 0; i < m_dates.size(); ++i) {
        const RECT r = GetDayRect(static_cast<int>(i));
        if (static_cast<int>(i) == GetSelectedDay()) FillSolidRect(hDC, r, kSelected);
        DrawCell(hDC, DayText(m_dates[i].y, m_dates[i].m, m_dates[i].d), r.left, r.top, r.right, r.bottom);
    }
    FillSolidRect(hDC, RECT{kDayWidth, rc.top, kDayWidth + 1, rc.bottom}, kLine);

    // The shown list.
    if (m_pRows != nullptr) {
        for (size_t i = 0; i < m_pRows->size(); ++i) {
            const _tagRecGroupEx& g = (*m_pRows)[i];
            const RECT r = GetRowRect(static_cast<int>(i));
            // When the playing row and the selected row are the same, the playing colour wins.
            if (static_cast<int>(i) == m_nCurrent) {
                FillSolidRect(hDC, r, kPlaying);
            } else if (static_cast<int>(i) == m_nRowSel) {
                FillSolidRect(hDC, r, kSelected);
            }
            const CString texts[] = {FormatDateTime(g.group.stStart),
                                     FormatTimeSpan(static_cast<unsigned>(std::max(0, g.group.nDuration)) / 1000),
                                     [&] { CString s; s.Format(L"%d", g.group.nCount); return s; }(),
                                     FormatAlarmType(g.group)};
            for (int c = 0; c < 4; ++c) DrawCell(hDC, texts[c], cols[c], r.top, cols[c + 1], r.bottom);
            // Draws a 1-pixel divider along the bottom of each row.
            FillSolidRect(hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom}, kLine);
        }
    }
    ::SelectObject(hDC, old);
}

void CInterimResultsPage::OnLButtonDown(UINT, CPoint point)
{
    if (point.x < kDayWidth) {
        // The division truncates toward zero, so a click a few pixels inside the heading would
        // also give 0. The point.y check below rejects it.
        const int i = (point.y - kHeadHeight) / kRowHeight;
        if (point.y < kHeadHeight || i < 0 || i >= static_cast<int>(m_dates.size())) return;
        const int ymd[3] = {m_dates[static_cast<size_t>(i)].y, m_dates[static_cast<size_t>(i)].m, m_dates[static_cast<size_t>(i)].d};
        const bool changed = i != GetSelectedDay();
        SetDate(ymd);
        // Posts only when a different day was picked. Clicking the already selected day just
        // repaints.
        if (changed && GetParent() != nullptr) GetParent()->PostMessage(WM_DATE_PICKED, 1026, 0);
        return;
    }
    const int i = (point.y - kHeadHeight) / kRowHeight;
    if (point.y < kHeadHeight || m_pRows == nullptr || i < 0 || i >= static_cast<int>(m_pRows->size())) return;
    m_nRowSel = i;
    Invalidate();
    // A single click posts code 1020, and a double click posts 1021. lParam carries the row index.
    if (GetParent() != nullptr) GetParent()->PostMessage(WM_FILELIST_NOTIFY, 1020, i);
}

void CInterimResultsPage::OnLButtonDblClk(UINT, CPoint point)
{
    const int i = (point.y - kHeadHeight) / kRowHeight;
    // Double clicks in the day column or on the heading are ignored. The first click of the pair
    // has already gone through OnLButtonDown.
    if (point.x < kDayWidth || point.y < kHeadHeight || m_pRows == nullptr || i < 0 ||
        i >= static_cast<int>(m_pRows->size())) {
        return;
    }
    if (GetParent() != nullptr) GetParent()->PostMessage(WM_FILELIST_NOTIFY, 1021, i);
}

// ---- video page ----
BEGIN_MESSAGE_MAP(CInterimVideoPage, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CInterimVideoPage::Make(CWnd* pParent, CImgBase* pBackground)
{
    m_pBackground = pBackground;
    return CreateEx(0, nullptr, L"", WS_CHILD, 0, 0, 10, 10, pParent->GetSafeHwnd(), 0);
}

BOOL CInterimVideoPage::OnEraseBkgnd(CDC*) { return TRUE; }

void CInterimVideoPage::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Paints black when there is no background, when it is invalid, or when drawing it fails.
    if (m_pBackground == nullptr || !m_pBackground->IsValid() || !m_pBackground->DrawToRect(dc.m_hDC, rc)) {
        FillSolidRect(dc.m_hDC, rc, RGB(0, 0, 0));
    }
}

// ---- neutral views ----
BOOL CInterimCriteria::OnDeviceChange(UINT, DWORD_PTR)
{
    // Only counts the notifications, and always reports them handled.
    ++m_nDeviceChanges;
    return TRUE;
}

void CInterimVideoGrid::SetGroupList(const std::vector<_tagRecGroupEx>* pGroups)
{
    // Copies the list, unlike the results page, which keeps a pointer. A null pointer clears it.
    // No group is current afterwards.
    m_vecGroups = pGroups != nullptr ? *pGroups : std::vector<_tagRecGroupEx>();
    m_nCurGroup = -1;
}

BOOL CInterimVideoGrid::PlayGroupAt(int nIndex)
{
    // An out-of-range index returns FALSE and leaves the current group as it was.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vecGroups.size())) return FALSE;
    m_nCurGroup = nIndex;
    return TRUE;
}

BOOL CInterimVideoGrid::PlayFile(const wchar_t* pszPath)
{
    if (pszPath == nullptr || pszPath[0] == 0) return FALSE;
    const CStringA narrow = CStringToUtf8(pszPath);
    for (size_t i = 0; i < m_vecGroups.size(); ++i) {
        const _tagRecGroup& g = m_vecGroups[i].group;
        // Compares at most 16 names per group, fewer when nCount is smaller. The UTF-8 path is
        // compared case-insensitively, and the first matching group is played.
        for (int k = 0; k < std::min(g.nCount, 16); ++k) {
            if (strcasecmp(g.szFile[k], narrow.GetString()) == 0) return PlayGroupAt(static_cast<int>(i));
        }
    }
    return FALSE;
}

