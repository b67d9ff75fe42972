// Grid layouts of child windows: plain grids and merged-cell maps.

#include "ArrangeWindow.h"

#include <algorithm>
#include <array>

namespace {

// One entry of the mode table. nCount is how many window slots the mode places, and nSide is the
// side of its square grid, so columns and rows both take it. pMap is either null or points to
// nSide*nSide bytes. A null map makes every cell its own slot, which is why nCount equals nSide
// squared in those entries.
struct LayoutMode {
    int nMode;
    int nCount;
    int nSide;
    const unsigned char* pMap;
};

// Merged-cell maps, row after row: each byte is the window covering that cell.
constexpr unsigned char kMap31[] = {0, 0, 1, 0, 0, 2, 3, 4, 5};
constexpr unsigned char kMap41[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6, 7};
constexpr unsigned char kMap42[] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr unsigned char kMap51[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 5, 6, 7, 8, 9};
constexpr unsigned char kMap52[] = {0, 0, 0, 1, 2, 0, 0, 0, 3, 4, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr unsigned char kMap53[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 7, 8, 6, 6, 6, 9, 10, 6, 6, 6, 11, 12, 13, 14, 15, 16};
constexpr unsigned char kMap54[] = {0, 0, 1, 1, 2, 0, 0, 1, 1, 3, 4, 4, 5, 5, 6, 4, 4, 5, 5, 7, 8, 9, 10, 11, 12};
constexpr unsigned char kMap55[] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr unsigned char kMap56[] = {0, 0, 1, 1, 2, 0, 0, 1, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr unsigned char kMap57[] = {0,  0,  1,  2,  3,  0,  0,  4,  5,  6,  7,  8, 9,
                                    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr unsigned char kMap71[] = {0,  0,  1,  1,  4,  5,  6,  0,  0,  1,  1,  7,  8,  9,  2, 2, 3,
                                    3,  3,  10, 11, 2,  2,  3,  3,  3,  12, 13, 14, 15, 3,  3, 3, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// Arrange reads cols*rows bytes from a map, so each map must hold exactly nSide squared bytes.
// Here that means 5*5 = 25 and 7*7 = 49.
static_assert(sizeof(kMap53) == 25 && sizeof(kMap71) == 49);

constexpr std::array<LayoutMode, 17> kModes = {{
    {10, 1, 1, nullptr},
    {20, 4, 2, nullptr},
    {30, 9, 3, nullptr},
    {31, 6, 3, kMap31},
    {40, 16, 4, nullptr},
    {41, 8, 4, kMap41},
    {42, 10, 4, kMap42},
    {50, 25, 5, nullptr},
    {51, 10, 5, kMap51},
    {52, 17, 5, kMap52},
    {53, 17, 5, kMap53},
    {54, 13, 5, kMap54},
    {55, 14, 5, kMap55},
    {56, 19, 5, kMap56},
    {57, 22, 5, kMap57},
    {71, 32, 7, kMap71},
    {80, 64, 8, nullptr},
}};

// Scans the table in order. An unknown mode gives nullptr, which GetLayoutInfo turns into a count
// of 0.
const LayoutMode* FindMode(int nMode)
{
    for (const LayoutMode& m : kModes) {
        if (m.nMode == nMode) return &m;
    }
    return nullptr;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Converts the RECT corners into the width and height that MoveWindow takes. A null window, or one
// with no HWND yet, is skipped without any effect.
void PlaceWindow(CWnd* pWnd, const RECT& rc, int nShowCmd)
{
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr) return;
    pWnd->MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    pWnd->ShowWindow(nShowCmd);
}

void HideWindow(CWnd* pWnd)
{
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != nullptr) pWnd->ShowWindow(SW_HIDE);
}

}  // namespace

// One zeroed heap block of kMaxSide by kMaxSide RECTs, indexed [column][row] by Arrange. The
// destructor releases it with delete[].
CArrangeWindow::CArrangeWindow() : m_pCells(new RECT[kMaxSide][kMaxSide]{}) {}

CArrangeWindow::~CArrangeWindow() { delete[] m_pCells; }

// With bUnique, a pointer already in the list is ignored; otherwise duplicates are kept. The list
// order is the slot index that Arrange and ShowSingle use.
void CArrangeWindow::AddWindow(CWnd* pWnd, BOOL bUnique)
{
    if (bUnique && std::find(m_vecWnds.begin(), m_vecWnds.end(), pWnd) != m_vecWnds.end()) return;
    m_vecWnds.push_back(pWnd);
}

// Returns the slot count of the mode, or 0 for a mode not in the table. pInfo is optional, and its
// rows and columns are both the table's side.
int CArrangeWindow::GetLayoutInfo(int nMode, ArrangeLayoutInfo* pInfo)
{
    const LayoutMode* m = FindMode(nMode);
    if (m == nullptr) return 0;
    if (pInfo != nullptr) {
        pInfo->pMap = m->pMap;
        pInfo->nCols = m->nSide;
        pInfo->nRows = m->nSide;
    }
    return m->nCount;
}

// Picks the smallest plain grid that holds nCount windows. For example, 7 gives 30 (3x3, 9 slots),
// and 26 to 32 give 71 (32 slots on 7x7). Counts of 1 or less, or over 64, fall back to
// kModeSingle.
int CArrangeWindow::ModeForCount(int nCount)
{
    if (nCount >= 2 && nCount <= 4) return 20;
    if (nCount >= 5 && nCount <= 9) return 30;
    if (nCount >= 10 && nCount <= 16) return 40;
    if (nCount >= 17 && nCount <= 25) return 50;
    if (nCount >= 26 && nCount <= 32) return 71;
    if (nCount >= 33 && nCount <= 64) return 80;
    return kModeSingle;
}

int CArrangeWindow::GetWindowCount() const
{
    // Returns the table count of the current mode, or 0 if that mode isn't in the table.
    if (m_bMultiWindow || m_nMode != kModeSingle) return GetLayoutInfo(m_nMode);
    return 1;
}

// Computes the cell rectangles for the mode, or for the override grid, and records one rectangle
// per slot in m_vecRects. With bApply it also hides every window, then moves and shows the windows
// that have a slot. Without bApply only the stored geometry changes.
void CArrangeWindow::Arrange(const RECT* pArea, int nMode, int nShowCmd, BOOL bApply, BOOL bOverrideGrid, int nCols,
                             int nRows)
{
    if (pArea == nullptr || pArea->right - pArea->left <= 0 || pArea->bottom - pArea->top <= 0) return;
    if (bApply && m_vecWnds.empty()) return;
    // An unchanged mode and area is a no-op, so repeated calls don't move the windows again. An
    // override grid always recomputes.
    if (!bOverrideGrid && nMode == m_nMode && SameRect(*pArea, m_rcArea)) return;
    ArrangeLayoutInfo info;
    const int nCount = GetLayoutInfo(nMode, &info);
    if (nCount == 0) return;  // not a mode of the table

    if (nMode != kModeSingle) {
        // ToggleSingle returns to this mode after one window has been shown alone.
        m_nLastMultiMode = nMode;
        // The grid is back: a later double click must be able to show one window alone again.
        if (bApply) m_bMultiWindow = TRUE;
    }
    // The mode, area and cleared rectangle list are committed before the grid checks below. An
    // override of 0 columns or rows therefore leaves m_vecRects empty.
    m_nMode = nMode;
    m_rcArea = *pArea;
    m_vecRects.clear();

    // m_pCells holds at most kMaxSide cells per side.
    int cols = std::min(info.nCols, static_cast<int>(kMaxSide));
    int rows = std::min(info.nRows, static_cast<int>(kMaxSide));
    const unsigned char* pMap = info.pMap;
    // An override drops the map, so every cell becomes its own slot. There are then cols*rows
    // slots, not nCount.
    if (bOverrideGrid) {
        cols = std::clamp(nCols, 0, static_cast<int>(kMaxSide));
        rows = std::clamp(nRows, 0, static_cast<int>(kMaxSide));
        pMap = nullptr;
    }
    if (cols <= 0 || rows <= 0) return;

    // Integer division leaves the remainder pixels unused at the right and bottom. Each cell is
    // inset by 1 pixel on every side. For a width of 1000 and 3 columns, w = 333 and the columns
    // span left+1..left+332, left+334..left+665 and left+667..left+998.
    int w = (pArea->right - pArea->left) / cols;
    int h = (pArea->bottom - pArea->top) / rows;
    // Keeps each column and row step at least one pixel when the area is smaller than the grid.
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            m_pCells[c][r] = {pArea->left + c * w + 1, pArea->top + r * h + 1, pArea->left + (c + 1) * w - 1,
                              pArea->top + (r + 1) * h - 1};
        }
    }

    // Hiding every window first leaves hidden the windows whose index is past the new slot count.
    if (bApply) {
        for (CWnd* p : m_vecWnds)
            HideWindow(p);
    }

    // A rectangle is recorded for every slot even when no window exists for it. Only the existing
    // windows are moved.
    auto place = [&](int index, const RECT& rc) {
        m_vecRects.push_back(rc);
        if (bApply && index < static_cast<int>(m_vecWnds.size())) PlaceWindow(m_vecWnds[index], rc, nShowCmd);
    };
    // Each window k gets the bounding box of all cells whose byte is k. Because the cells are
    // inset, this box also covers the gaps between the merged cells. A k with no cell keeps an
    // all-zero RECT, and bytes of nCount or more are never placed.
    if (pMap != nullptr) {
        for (int k = 0; k < nCount; ++k) {
            RECT rc{};
            bool found = false;
            for (int i = 0; i < cols * rows; ++i) {
                if (pMap[i] != k) continue;
                // The map is row-major. For example, in a 5-wide map byte 7 is column 2, row 1.
                const RECT& cell = m_pCells[i % cols][i / cols];
                if (!found) {
                    rc = cell;
                    found = true;
                } else {
                    rc.left = std::min(rc.left, cell.left);
                    rc.top = std::min(rc.top, cell.top);
                    rc.right = std::max(rc.right, cell.right);
                    rc.bottom = std::max(rc.bottom, cell.bottom);
                }
            }
            place(k, rc);
        }
    } else {
        // Plain grids are filled row-major as well: slots 0..cols-1 form the top row, left to
        // right.
        for (int i = 0; i < cols * rows; ++i)
            place(i, m_pCells[i % cols][i / cols]);
    }
}

// Gives the window the whole area, inset 1 pixel, hides every other window, and remembers nIndex
// for Relayout. A null area or an out-of-range index returns before any state changes. m_rcArea
// and m_bMultiWindow are left to the callers.
void CArrangeWindow::ShowSingle(const RECT* pArea, int nIndex)
{
    if (pArea == nullptr || nIndex < 0 || nIndex >= static_cast<int>(m_vecWnds.size())) return;
    CWnd* pWnd = m_vecWnds[nIndex];
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != nullptr) {
        pWnd->MoveWindow(pArea->left + 1, pArea->top + 1, pArea->right - pArea->left - 2,
                         pArea->bottom - pArea->top - 2, TRUE);
        pWnd->ShowWindow(SW_SHOW);
    }
    m_nMode = kModeSingle;
    m_nSingle = nIndex;
    for (int i = 0; i < static_cast<int>(m_vecWnds.size()); ++i) {
        if (i != nIndex) HideWindow(m_vecWnds[i]);
    }
}

void CArrangeWindow::Relayout(const RECT* pArea, int nShowCmd)
{
    // One window alone stays alone, whichever way it got there (the pane menu or a double click).
    if (m_nMode != kModeSingle) {
        // Arrange's early return keeps an unchanged area from moving the windows again.
        Arrange(pArea, m_nMode, nShowCmd, TRUE, FALSE);
        return;
    }
    ShowSingle(pArea, m_nSingle);
    // Stores the area, because ShowSingle doesn't. A later ToggleSingle rebuilds the grid in this
    // area.
    if (pArea != nullptr) m_rcArea = *pArea;
}

// Flips between the grid and one window shown alone. Both directions use the last stored area.
void CArrangeWindow::ToggleSingle(int nIndex)
{
    if (m_bMultiWindow) {
        // With no windows there is nothing to show alone, so the grid state stays.
        if (m_vecWnds.empty()) return;
        for (CWnd* p : m_vecWnds)
            HideWindow(p);
        ShowSingle(&m_rcArea, nIndex);
        m_bMultiWindow = FALSE;
        return;
    }
    Arrange(&m_rcArea, m_nLastMultiMode, SW_SHOW, TRUE, FALSE);
    // Set again after Arrange, because Arrange can return early (for example, with no windows or
    // an unknown mode) and the state must still say grid.
    m_nMode = m_nLastMultiMode;
    m_bMultiWindow = TRUE;
}
