/*
 * Shows record groups as coloured time cells: one summary row holding every group, and one row per
 * channel. SetGroupList stores a shared copy of the list with a generation number and clears the
 * rows. LoadGroups, run through the job from MakeRowsJob or directly by ReloadGroups, builds cells
 * outside m_lockList. It commits them only while that generation is still current and not yet
 * loaded, then posts kMsgRowsReady. OnRowsReady applies the day and row count on the window
 * thread, while FitRows, the line slider and ScrollToRow choose which rows are drawn.
 */
#include "WndChannelRecord.h"

#include <algorithm>

#include "CommonFunc.h"
#include "Language.h"
#include "Setting.h"
#include "WindowMessages.h"

// Set to the most recently constructed strip; the destructor clears it only when it still points
// to that object.
CWndChannelRecord* CWndChannelRecord::s_pInstance = nullptr;

BEGIN_MESSAGE_MAP(CWndChannelRecord, CWndCurveBase)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_MESSAGE(CWndChannelRecord::kMsgRowsReady, &CWndChannelRecord::OnRowsReady)
END_MESSAGE_MAP()

CWndChannelRecord::CWndChannelRecord()
{
    s_pInstance = this;
    // Until a list loads, the strip shows today and every row spans the whole day.
    m_day = TodayStart().st;
    for (CDrawColorCell& row : m_rows) {
        row.SetRange(0, 86400);
    }
    m_summary.SetRange(0, 86400);
}

CWndChannelRecord::~CWndChannelRecord()
{
    if (s_pInstance == this) {
        s_pInstance = nullptr;
    }
}

CWndChannelRecord* CWndChannelRecord::GetInstance() { return s_pInstance; }

int CWndChannelRecord::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWndCurveBase::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    m_summary.SetLabel(LangString(11160));
    for (int i = 0; i < m_nVisibleRows; ++i) {
        CString label;
        label.Format(L"%d", i + 1);
        m_rows[i].SetLabel(label);
    }
    // Language setting 2 gets an 80-pixel left margin.
    if (CSetting::GetInstance()->GetLang() == 2) {
        SetLeftMargin(80);
    }
    // m_hSelf is written under the lock because LoadGroups reads it there before posting.
    std::lock_guard<std::mutex> guard(m_lockList);
    m_hSelf = m_hWnd;
    return 0;
}

void CWndChannelRecord::OnDestroy()
{
    {
        std::lock_guard<std::mutex> guard(m_lockList);
        // Cleared before base teardown, so a later load finds no window and posts nothing.
        m_hSelf = nullptr;
    }
    CWndCurveBase::OnDestroy();
}

void CWndChannelRecord::SetGroupList(const std::vector<_tagRecGroupEx>& groups, unsigned generation)
{
    // The copy is made before taking the lock. A loader still holding the previous shared list
    // keeps it alive.
    auto copy = std::make_shared<const std::vector<_tagRecGroupEx>>(groups);
    {
        // Cleared with the new generation under one lock: a loader that took the new generation
        // meanwhile keeps the rows it filled.
        std::lock_guard<std::mutex> guard(m_lockList);
        m_pGroups = std::move(copy);
        m_nGeneration = generation;
        ClearRowsLocked();
    }
    if (groups.empty()) {
        // Nothing is loaded for an empty list: the strip shows today, as at start, never the day of
        // the list before.
        m_day = TodayStart().st;
        RefreshCursorLabel();
    }
    InvalidateChart();
}

void CWndChannelRecord::SetGroupList(std::vector<_tagRecGroupEx>* pGroups)
{
    if (pGroups != nullptr) {
        // Uses the strip's own counter, which moves on each time this overload is called.
        SetGroupList(*pGroups, ++m_nOwnGeneration);
    }
}

// Loads on the calling thread with the generation just issued.
void CWndChannelRecord::ReloadGroups(std::vector<_tagRecGroupEx>* pGroups)
{
    if (pGroups == nullptr) return;
    SetGroupList(pGroups);
    LoadGroups(m_nOwnGeneration);
}

unsigned CWndChannelRecord::GetGeneration()
{
    std::lock_guard<std::mutex> guard(m_lockList);
    return m_nGeneration;
}

namespace {
class CChannelRowsJob : public IListLoadJob {
public:
    explicit CChannelRowsJob(CWndChannelRecord* pStrip) : m_pStrip(pStrip) {}
    // Ignores the list and result it is passed, and loads the strip's current list under its
    // current generation unless already stopped.
    void Run(const std::vector<_tagRecGroupEx>&, ListLoadResult&, const std::function<bool()>& stop) override
    {
        if (!stop()) {
            m_pStrip->LoadGroups(m_pStrip->GetGeneration());
        }
    }

private:
    CWndChannelRecord* m_pStrip;
};
}  // namespace

std::shared_ptr<IListLoadJob> CWndChannelRecord::MakeRowsJob() { return std::make_shared<CChannelRowsJob>(this); }

void CWndChannelRecord::ClearCells()
{
    {
        std::lock_guard<std::mutex> guard(m_lockList);
        ClearRowsLocked();
    }
    InvalidateChart();
}

// The caller must hold m_lockList.
void CWndChannelRecord::ClearRowsLocked()
{
    for (CDrawColorCell& row : m_rows) {
        row.Clear();
    }
    m_summary.Clear();
}

// Returns FALSE for a stale or already loaded generation, or for a missing or empty list. The
// second check catches a SetGroupList that ran while cells were being built; that call cleared the
// rows, so the stale cells are dropped.
BOOL CWndChannelRecord::LoadGroups(unsigned generation)
{
    std::shared_ptr<const std::vector<_tagRecGroupEx>> groups;
    {
        std::lock_guard<std::mutex> guard(m_lockList);
        if (generation != m_nGeneration || generation == m_nLoadedGeneration || !m_pGroups || m_pGroups->empty()) {
            return FALSE;
        }
        groups = m_pGroups;
    }
    std::vector<ColorCell> rows[kMaxRows];
    std::vector<ColorCell> summary;
    int highest = -1;
    for (const _tagRecGroupEx& ex : *groups) {
        const _tagRecGroup& g = ex.group;
        // Groups with a count outside 0..kMaxRows are left out entirely, including from the
        // summary.
        if (g.nCount < 0 || g.nCount > kMaxRows) {
            continue;  // not a record of this format
        }
        // Example: a start of 01:02:03 and 90500 ms give 3723..3813. The duration is cut to whole
        // seconds, and a negative one counts as 0.
        const int start = g.stStart.wHour * 3600 + g.stStart.wMinute * 60 + g.stStart.wSecond;
        const int span = std::max(g.nDuration, 0) / 1000;
        const ColorCell cell{start, start + span, g.nAlarm == 0 ? kNormalColour : kAlarmColour};
        summary.push_back(cell);
        for (int k = 0; k < g.nCount; ++k) {
            // Out-of-range channels are skipped, but the group still stays in the summary.
            const int channel = g.nChannel[k];
            if (channel < 0 || channel >= kMaxRows) {
                continue;
            }
            rows[channel].push_back(cell);
            highest = std::max(highest, channel);
        }
    }
    // Highest channel plus one, at least 4 and at most kMaxRows; with no valid channel this gives
    // 4.
    const int rowCount = std::clamp(highest + 1, 4, kMaxRows);
    HWND target = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lockList);
        if (generation != m_nGeneration || generation == m_nLoadedGeneration) {
            return FALSE;
        }
        // AddCell runs on rows cleared by SetGroupList. m_nLoadedGeneration keeps one generation
        // from adding its cells twice.
        for (int i = 0; i < kMaxRows; ++i) {
            for (const ColorCell& c : rows[i]) {
                m_rows[i].AddCell(c);
            }
        }
        for (const ColorCell& c : summary) {
            m_summary.AddCell(c);
        }
        m_nLoadedGeneration = generation;
        m_loaded.generation = generation;
        // The day shown comes from the first group's start.
        m_loaded.day = groups->front().group.stStart;
        m_loaded.rowCount = rowCount;
        target = m_hSelf;
    }
    if (target != nullptr) {
        ::PostMessage(target, kMsgRowsReady, static_cast<WPARAM>(generation), 0);
    }
    return TRUE;
}

// Ignores posts from a replaced list. It copies the result under the lock and updates the view
// outside it.
LRESULT CWndChannelRecord::OnRowsReady(WPARAM wParam, LPARAM)
{
    Loaded loaded;
    {
        std::lock_guard<std::mutex> guard(m_lockList);
        if (wParam != m_nGeneration || m_loaded.generation != wParam) {
            return 0;  // a replaced list
        }
        loaded = m_loaded;
    }
    m_day = loaded.day;
    if (loaded.rowCount != m_nRowCount) {
        SetRowCount(loaded.rowCount);
    }
    RefreshCursorLabel();
    InvalidateChart();
    return 0;
}

// Clamps n to kMaxRows and relabels the first n rows with a prefix and number; rows beyond them
// keep their labels.
void CWndChannelRecord::SetRowCount(int n)
{
    if (n <= 0) {
        return;
    }
    m_nRowCount = std::min(n, static_cast<int>(kMaxRows));
    const CString prefix = LangString(10004);
    for (int i = 0; i < m_nRowCount; ++i) {
        CString label;
        label.Format(L"%s%d", prefix.GetString(), i + 1);
        m_rows[i].SetLabel(label);
    }
    UpdateLineSlider();
    InvalidateChart();
}

void CWndChannelRecord::UpdateLineSlider()
{
    // The thumb shows the visible share of rows. The slider appears only when rows are hidden, and
    // the first row is pulled back so the last page is full: 10 rows with 4 visible and first 8
    // gives 6.
    m_sliderLine.SetThumbRatio(static_cast<double>(m_nVisibleRows) / m_nRowCount);
    m_sliderLine.SetRange(0, m_nRowCount);
    ShowLineSlider(m_nVisibleRows < m_nRowCount);
    if (m_nFirstRow + m_nVisibleRows > m_nRowCount) {
        m_nFirstRow = std::max(m_nRowCount - m_nVisibleRows, 0);
    }
}

void CWndChannelRecord::OnSize(UINT nType, int cx, int cy)
{
    CWndCurveBase::OnSize(nType, cx, cy);
    FitRows();
}

void CWndChannelRecord::FitRows()
{
    // The summary row and up to four channel rows; in a low strip (a 600-pixel-high window) fewer,
    // each at least a label high, and the line slider reaches the others.
    const int height = GetDataRect().Height();
    // Rows that fit at kMinRowHeight, minus one for the summary, clamped to 1..kShownRows.
    const int rows = std::clamp(height / kMinRowHeight - 1, 1, static_cast<int>(kShownRows));
    // Labels no higher than their rows: the font gives way where even one row is too low for it.
    const int label = std::clamp(height / (rows + 1) - 3, 8, 14);
    m_summary.SetLabelHeight(label);
    for (CDrawColorCell& row : m_rows)
        row.SetLabelHeight(label);
    // With an unchanged count only the label heights changed.
    if (rows == m_nVisibleRows) {
        InvalidateChart();
        return;
    }
    m_nVisibleRows = rows;
    for (int i = 0; i < m_nVisibleRows; ++i) {
        if (m_rows[i].GetLabel().IsEmpty()) {
            CString label;
            label.Format(L"%d", i + 1);
            m_rows[i].SetLabel(label);
        }
    }
    UpdateLineSlider();
    InvalidateChart();
}

void CWndChannelRecord::ScrollToRow(int first)
{
    // Pulls first back so the page ends at the last row; a negative result, when fewer rows than
    // the page exist, leaves the view as it is.
    if (m_nRowCount < first + m_nVisibleRows) {
        first = m_nRowCount - m_nVisibleRows;
    }
    if (first >= 0 && first < m_nRowCount) {
        m_nFirstRow = first;
        InvalidateChart();
    }
}

void CWndChannelRecord::OnLineScroll(int pos)
{
    // A position whose page would reach the maximum jumps there, and ScrollToRow then pulls it
    // back to the last full page.
    if (pos + m_nVisibleRows - 1 >= m_sliderLine.GetMax()) {
        pos = m_sliderLine.GetMax();
    }
    ScrollToRow(pos);
}

void CWndChannelRecord::OnTimeRangeChanged(double start, double end)
{
    for (CDrawColorCell& row : m_rows) {
        row.SetRange(start, end);
    }
    m_summary.SetRange(start, end);
    InvalidateData();
}

CString CWndChannelRecord::GetTimeLabel(double t, const POINT*)
{
    // Seconds are rounded and added to the start of the shown day.
    return FormatDayTime(m_day, static_cast<int64_t>(t + 0.5));
}

void CWndChannelRecord::OnTimeSelected(double t)
{
    // Nothing is sent before any group is loaded.
    if (m_summary.IsEmpty()) {
        return;
    }
    SYSTEMTIME day{};
    day.wYear = m_day.wYear;
    day.wMonth = m_day.wMonth;
    day.wDay = m_day.wDay;
    // The date alone, at midnight; the target receives midnight plus the truncated second of day.
    const int64_t t0 = SystemTimeToTime64(day, TRUE);
    if (m_hSeekTarget != nullptr) {
        ::PostMessage(m_hSeekTarget, WM_VIDEO_SEEK, 1034, static_cast<LPARAM>(t0 + static_cast<int64_t>(t)));
    }
}

void CWndChannelRecord::DrawBackground(HDC hDC, const RECT* pClient)
{
    CWndCurveBase::DrawBackground(hDC, pClient);
    DrawRoundRectFrame(hDC, pClient->left, pClient->top, pClient->right, pClient->bottom, 7, 7, 0x7F7F7F);
}

void CWndChannelRecord::DrawData(HDC hDC, const RECT* pData, double start, double end)
{
    if (pData->right <= pData->left || pData->bottom <= pData->top) {
        return;
    }
    // The height is shared equally by the summary row on top and the visible channel rows.
    const double h = static_cast<double>(pData->bottom - pData->top) / (m_nVisibleRows + 1);
    const int from = static_cast<int>(start);
    const int to = static_cast<int>(end);
    const RECT sum{pData->left, pData->top, pData->right, static_cast<int>(pData->top + h)};
    FillSolidRect(hDC, sum, 0xEAE4DD);
    m_summary.Draw(hDC, sum.left, sum.top, sum.right, sum.bottom, from, to);
    double rowTop = pData->top + h;
    int drawn = 0;
    // Rows stop at the last loaded row, at the page size, and at kMaxRows, and alternate
    // background by index.
    const int last = std::min(m_nFirstRow + m_nVisibleRows, m_nRowCount - 1);
    for (int i = m_nFirstRow; i <= last && drawn < m_nVisibleRows && i < kMaxRows; ++i, ++drawn) {
        const int top = static_cast<int>(rowTop);
        rowTop += h;
        const RECT row{pData->left, top, pData->right, static_cast<int>(rowTop)};
        FillSolidRect(hDC, row, (i % 2) != 0 ? 0xE3E3E3 : 0xFAFAFA);
        m_rows[i].Draw(hDC, row.left, row.top, row.right, row.bottom, from, to);
    }
}
