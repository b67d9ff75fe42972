/*
 * Plots up to kMaxLines on/off lanes as pulse traces over seconds counted from the recording
 * start, with a slider that scrolls when there are more lanes than fit. AddIOBits splits each
 * sample byte into the first eight lanes. SetIONames sets the lane count, names, left margin and
 * slider. ScrollToLine keeps m_nFirstLine inside the lane count, and DrawData splits the data
 * rectangle into m_nVisibleLines equal rows starting at that lane.
 */
#include "WndIO.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CWndIO, CWndCurveBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CWndIO::CWndIO() : m_start(TodayStart()) {}

CString CWndIO::DefaultName(int line)
{
    CString name;
    // Lanes are numbered from one on screen, so index 0 becomes "I/O_1".
    name.Format(L"I/O_%d", line + 1);
    return name;
}

int CWndIO::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWndCurveBase::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    // These defaults hold until SetIONames supplies recorder names.
    for (int i = 0; i < kMaxLines; ++i) {
        m_lines[i].SetName(DefaultName(i));
    }
    return 0;
}

void CWndIO::AddIOBits(uint64_t time, BYTE bits)
{
    int64_t t = 0;
    // FrameSecond turns the timestamp into seconds from m_start.
    if (!FrameSecond(m_start, time, &t)) {
        return;  // before the file start
    }
    // Bit i feeds lane i, so bits 0x05 set lanes 0 and 2 high and the rest low.
    for (int i = 0; i < 8; ++i) {
        m_lines[i].AddSample(PulseSample{static_cast<uint8_t>((bits >> i) & 1), static_cast<int32_t>(t)});
    }
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(m_rcPlot, FALSE);
    }
}

void CWndIO::ClearSamples()
{
    for (CDrawPulse& line : m_lines) {
        line.Clear();
    }
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(m_rcPlot, FALSE);
    }
}

void CWndIO::TruncateAfter(int second)
{
    for (CDrawPulse& line : m_lines) {
        // Negative seconds are clamped to 0 before the unsigned cast.
        line.TruncateAfter(static_cast<unsigned>(std::max(second, 0)));
    }
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(m_rcPlot, FALSE);
    }
}

void CWndIO::SetFileInfo(const _tagRecFileInfo* pInfo) { KeepFileInfo(pInfo, &m_start); }

void CWndIO::ClearRecording()
{
    ClearSamples();
    ForgetFileInfo(&m_start);
}

void CWndIO::ShowWholeDay()
{
    for (CDrawPulse& line : m_lines) {
        line.SetRange(0, 86400);
    }
}

void CWndIO::SetIONames(const _tagIOName* pNames)
{
    if (pNames == nullptr || pNames->nCount <= 0) {
        return;
    }
    // The record holds sixteen names: a larger count lies outside it.
    const int n = std::min<int>(pNames->nCount, kMaxLines);
    // n is already between 1 and kMaxLines here, so SetLineCount accepts it.
    SetLineCount(n);
    // A memory DC is used only to measure the name widths.
    HDC dc = CreateCompatibleDC(nullptr);
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        // A name field is 20 bytes and need not end in a zero. A recorder that leaves it empty
        // still has the input: its lane keeps its own name, as the on-screen alarm line does.
        m_lines[i].SetNameA(pNames->szName[i], sizeof(pNames->szName[i]));
        CString shown = m_lines[i].GetName();
        if (shown.Trim().IsEmpty()) m_lines[i].SetName(DefaultName(i));
        widest = std::max(widest, m_lines[i].NameWidth(dc));
    }
    DeleteDC(dc);
    // The names are drawn in the left margin: it widens for the longest, so none is cut off.
    SetLeftMargin(std::max(kMinLeftMargin, widest + 8));
    // With 6 lanes the slider runs 0..9, and the thumb covers m_nVisibleLines/6 of it.
    m_sliderLine.SetRange(0, static_cast<int>(n * 1.5));
    m_sliderLine.SetThumbRatio(static_cast<double>(m_nVisibleLines) / n);
    ShowLineSlider(n > 4);
    // The first lane is pulled back so the last page stays full: with 6 lanes and 4 visible it
    // becomes at most 2.
    ScrollToLine(std::min(m_nFirstLine, std::max(n - m_nVisibleLines, 0)));
    InvalidateChart();
}

void CWndIO::SetLineCount(int n)
{
    if (n >= 1 && n <= kMaxLines) {
        m_nLineCount = n;
    }
}

void CWndIO::ScrollToLine(int first)
{
    // The first lane is clamped so the rows fill up: with 6 lanes, 4 visible and a request for 5
    // it becomes 2. With fewer lanes than rows it drops below zero and is then raised to 0.
    if (m_nLineCount < first + m_nVisibleLines) {
        first = m_nLineCount - m_nVisibleLines;
    }
    if (first < 0) {
        first = 0;
    }
    // The chart repaints only when the first lane actually changes.
    if (first < m_nLineCount && first != m_nFirstLine) {
        m_nFirstLine = first;
        InvalidateChart();
    }
}

void CWndIO::OnLineScroll(int pos) { ScrollToLine(pos); }

void CWndIO::OnTimeRangeChanged(double start, double end)
{
    for (CDrawPulse& line : m_lines) {
        line.SetRange(static_cast<unsigned>(std::max(start, 0.0)), static_cast<unsigned>(std::max(end, 0.0)));
    }
}

CString CWndIO::GetTimeLabel(double t, const POINT*) { return FormatDayTime(m_start.st, static_cast<int64_t>(t)); }

void CWndIO::DrawData(HDC hDC, const RECT* pData, double start, double end)
{
    if (m_nLineCount == 0 || m_nVisibleLines <= 0 || pData->right <= pData->left || pData->bottom <= pData->top) {
        return;
    }
    // The row height is kept as a double so rounding does not build up down the rows, and the last
    // row ends close to the bottom.
    const double h = static_cast<double>(pData->bottom - pData->top) / m_nVisibleLines;
    for (int i = 0; i < m_nVisibleLines && m_nFirstLine + i < m_nLineCount; ++i) {
        const int rowTop = static_cast<int>(pData->top + i * h);
        const int rowBottom = static_cast<int>(rowTop + h);
        m_lines[m_nFirstLine + i].Draw(hDC, pData->left, rowTop, pData->right, rowBottom, static_cast<int>(start),
                                       static_cast<int>(end));
    }
}
