#pragma once
// A video pane of the grid: a framed window with an inner view the engine draws the pane's channel
// into. It fits the view to the picture ratio, draws its selection frame, pans a zoomed picture,
// toggles the grid between itself alone and the layout on a double click, and offers the pane menu.

#include <win/afxwin.h>
#include <win/ui/Menu.h>

class CDlgVideo;
class CWndVideo;

inline constexpr UINT IDC_VIDEO_VIEW = 100;

// The surface the engine draws into; hands every mouse message to its pane.
class CWndView : public CWnd {
public:
    explicit CWndView(CWndVideo* pPane) : m_pPane(pPane) {}

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    CWndVideo* m_pPane;
};

class CWndVideo : public CWnd {
public:
    CWndVideo();
    ~CWndVideo() override;

    // Creates the pane (and its view) as a visible child.
    BOOL CreatePane(CWnd* pParent, UINT nID, int nIndex);
    void SetVideoDlg(CDlgVideo* pGrid) { m_pGrid = pGrid; }
    CDlgVideo* GetVideoDlg() const { return m_pGrid; }
    void SetMainDlg(CWnd* pMain) { m_pMainDlg = pMain; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }
    int GetIndex() const { return m_nIndex; }
    void SetSelected(BOOL bSelected);
    BOOL IsSelected() const { return m_bSelected; }
    void SetPictureSize(int cx, int cy);
    int GetPictureWidth() const { return m_nPicWidth; }
    int GetPictureHeight() const { return m_nPicHeight; }
    // Keeps the level (0..8); with bApply and an open group the engine zooms the channel.
    void SetZoomLevel(int nLevel, BOOL bApply = TRUE);
    int GetZoomLevel() const { return m_nZoom; }
    BOOL IsPanning() const { return m_bPanning; }
    void LayoutView();
    CWndView& GetView() { return m_wndView; }
    HWND GetViewHwnd() const { return m_wndView.GetSafeHwnd(); }
    // The pane menu for the current state (built anew for every right click).
    void BuildMenu(CMenu& menu);

    // Mouse actions, from the pane itself and from its view (client coordinates of the sender).
    void OnPaneClick();
    void OnPaneDblClick();
    void OnPaneRightClick();
    void OnPaneMouseMove();
    void OnPanEnd();

    // Where the view goes inside a pane of the given client size (the rules of LayoutView); an
    // empty rectangle when the view is not moved.
    static RECT ComputeViewRect(const RECT& client, int nFilmMode, int nPicW, int nPicH, int nEngineW, int nEngineH,
                                int nOffLeft, int nOffRight, int nOffTop, int nOffBottom);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void DrawFrame(CDC* pDC);
    // Cursor position in thousandths of the pane window.
    POINT CursorPermille() const;

    CWndView m_wndView;
    BOOL m_bSelected = FALSE;
    int m_nIndex = 0;
    CWnd* m_pMainDlg = nullptr;
    CDlgVideo* m_pGrid = nullptr;
    int m_nPicWidth = 352;
    int m_nPicHeight = 288;
    int m_nZoom = 0;
    BOOL m_bPanning = FALSE;
};
