#pragma once
// The print page: a two-page printout of the moment being played. Page 1: title, driver and speed
// lines, up to nine channel snapshots in a grid and a picture of the page's own map around the
// vehicle; page 2 (drawn by the notes popup): a second title, the chosen snapshot and the notes.
// Modal; the video grid fills it with the snapshots it captured and runs it.

#include <vector>

#include <win/afxwin.h>

#include "DialogBase.h"
#include "WndImg.h"
#include "GMap.h"
#include "PrintWnd.h"
#include "RecRecords.h"

class CDlgPrintNotes;

class CDlgGetPicture : public CDlgPopupBase {
public:
    enum {
        IDD = 138,
        IDC_MAP_HOST = 1020,
        IDC_LABEL_SPEED = 1077,
        IDC_LABEL_DRIVER = 1078,
        IDC_LABEL_WARNING = 1080,
        IDC_BTN_CENTER = 1081,
        IDC_PRINT_WND = 200,
        IDC_CELL_FIRST = 100,
    };
    static constexpr int kCells = 9;
    static constexpr UINT_PTR kMapTimer = 1;
    static constexpr UINT_PTR kNotesTimer = 2;

    explicit CDlgGetPicture(CWnd* pParent = nullptr);
    ~CDlgGetPicture() override;

    // Base paths without extension; each names base + ".bmp" and base + ".jpg", which the page owns
    // and deletes when it closes. Only the first nine are shown and printed.
    void AddPictures(const std::vector<CString>& bases);
    void SetTerminalInfo(const _tagTerminalInfo& info) { m_TerminalInfo = info; }
    void SetSpeedText(const CString& text) { m_strSpeed = text; }
    void SetHeading(int nSector) { m_nHeading = nSector; }
    // Empty texts: the configured default centre.
    void SetPosition(const CString& lon, const CString& lat)
    {
        m_strLongitude = lon;
        m_strLatitude = lat;
    }

    // Draws page nPage of the printout into pDC; lengths in screen pixels are multiplied by sx, sy.
    void DrawPrintPage(int nPage, CDC* pDC, const CRect& rcPage, double sx, double sy);
    // Print button of the notes popup: the notes, a fresh picture of the map, then the print job.
    void PrintPages();
    // Save As button of the notes popup: the selected snapshot under a name the user picks.
    void SaveSnapshotAs();
    void SelectSnapshot(int nIndex);

    // Rows and columns for n snapshots (n <= 2: 1 x n; 3-4: 2 x 2; 5-6: 2 x 3; more: 3 x 3).
    static void GridOf(int n, int& rows, int& cols);
    // The cells of the grid rule in area, row by row; empty when the grid or a cell has no size.
    static std::vector<CRect> GridCells(const CRect& area, int rows, int cols, int gap);
    // Default Save As name for the plate, local time and snapshot number (1-based).
    static CString DefaultSaveName(const CString& plate, const SYSTEMTIME& now, int nNumber);

    int GetSelected() const { return m_nSelected; }
    const std::vector<CString>& GetSnapshots() const { return m_vecSnapshots; }
    const CString& GetMapPicturePath() const { return m_strMapPicture; }
    CDlgPrintNotes* GetNotes() const { return m_pNotes; }
    CWndImg* GetCell(int i) const { return i >= 0 && i < kCells ? m_pCells[i] : nullptr; }
    CGMap& GetMap() { return m_Map; }
    CPrintWnd& GetPrintWnd() { return m_wndPrint; }
    CRect GetSnapshotArea() const { return m_rcSnapshots; }
    CRect GetHintRect() const { return m_rcHint; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnSizeContent(UINT nType, int cx, int cy) override;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnBtnCenter();
    afx_msg LRESULT OnSnapshotClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void PlaceWindows();
    int ShownSnapshots() const;
    void DrawPage1(CDC* pDC, const CRect& rcPage, double sx, double sy);

    std::vector<CString> m_vecSnapshots;
    CString m_strMapPicture;
    CGMap m_Map;
    _tagTerminalInfo m_TerminalInfo{};
    CString m_strLongitude;
    CString m_strLatitude;
    CString m_strSpeed;
    int m_nHeading = 0;
    CDlgPrintNotes* m_pNotes = nullptr;
    CWndImg* m_pCells[kCells] = {};
    BOOL m_bPositioned = FALSE;
    CPrintWnd m_wndPrint;
    int m_nSelected = 0;
    CRect m_rcSnapshots;
    CRect m_rcHint;  // where the printing hint is, in client coordinates
};
