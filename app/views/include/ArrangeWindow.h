#pragma once
// Lays a list of child windows out in a square grid of cells inside one rectangle; some layout modes
// merge cells into larger blocks. One window can be shown alone over the whole rectangle and the
// grid brought back.

#include <vector>

#include <win/afxwin.h>

// Layout of one mode: the window count, the grid side and, for merged modes, side x side window
// indexes in row-major order (null for a plain grid).
struct ArrangeLayoutInfo {
    const unsigned char* pMap = nullptr;
    int nCols = 0;
    int nRows = 0;
};

class CArrangeWindow {
public:
    CArrangeWindow();
    virtual ~CArrangeWindow();
    CArrangeWindow(const CArrangeWindow&) = delete;
    CArrangeWindow& operator=(const CArrangeWindow&) = delete;

    static constexpr int kMaxSide = 8;
    static constexpr int kModeSingle = 10;

    void AddWindow(CWnd* pWnd, BOOL bUnique = TRUE);
    // The mode's window count; 0 for a mode that is not in the table.
    static int GetLayoutInfo(int nMode, ArrangeLayoutInfo* pInfo = nullptr);
    static int ModeForCount(int nCount);
    int GetWindowCount() const;

    void Arrange(const RECT* pArea, int nMode, int nShowCmd, BOOL bApply, BOOL bOverrideGrid = FALSE, int nCols = 0,
                 int nRows = 0);
    void ShowSingle(const RECT* pArea, int nIndex);
    void Relayout(const RECT* pArea, int nShowCmd);
    void ToggleSingle(int nIndex);

    int GetCurrentMode() const { return m_nMode; }
    int GetLastMultiMode() const { return m_nLastMultiMode; }
    int GetSingleIndex() const { return m_nSingle; }
    BOOL IsMultiWindow() const { return m_bMultiWindow; }
    const RECT& GetArea() const { return m_rcArea; }
    const std::vector<RECT>& GetRects() const { return m_vecRects; }
    const std::vector<CWnd*>& GetWindows() const { return m_vecWnds; }

private:
    RECT m_rcArea{};
    int m_nMode = 20;
    int m_nLastMultiMode = kModeSingle;
    int m_nSingle = 0;
    std::vector<RECT> m_vecRects;
    std::vector<CWnd*> m_vecWnds;
    BOOL m_bMultiWindow = TRUE;
    RECT (*m_pCells)[kMaxSide] = nullptr;  // kMaxSide columns of kMaxSide cells
};
