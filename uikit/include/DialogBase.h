#pragma once
// Bases of the program's dialogs: CDialogBase (static controls and background in the theme's
// control colours), CDlgPopupBase (the borderless popup with title bar, one-pixel frame, rounded
// corners unless the theme is flat, dragging by any free spot and hooks for derived dialogs),
// CWndPopoTitle (the title bar: gradient, caption, close button) and CWndChildBase (a child whose
// left-button drag moves its parent).

#include <win/afxwin.h>

#include "CxButton.h"

class CDialogBase : public CDialog {
    DECLARE_DYNAMIC(CDialogBase)
public:
    CDialogBase(UINT nIDTemplate, CWnd* pParent);

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};

class CWndChildBase : public CWnd {
    DECLARE_DYNAMIC(CWndChildBase)
public:
    CWndChildBase() = default;
    BOOL IsDragging() const { return m_bDragging; }

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    // Another window took the mouse (a popup opened, ...): the drag ends where it is.
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    void MoveParentTo(POINT pt);
    void EndDrag();
    BOOL m_bDragging = FALSE;
    POINT m_ptLast{};
};

class CWndPopoTitle : public CWndChildBase {
    DECLARE_DYNAMIC(CWndPopoTitle)
public:
    enum { IDC_BTN_CLOSE = 2000 };
    CWndPopoTitle() = default;

    CCxButton m_btnClose;
    int m_nHeight = 30;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    afx_msg void OnBtnClose();
    DECLARE_MESSAGE_MAP()
};

class CDlgPopupBase : public CDialogBase {
    DECLARE_DYNAMIC(CDlgPopupBase)
public:
    enum { IDC_TITLE_BAR = 300 };
    CDlgPopupBase(UINT nIDTemplate, CWnd* pParent);
    ~CDlgPopupBase() override;

    // Sets the window text and repaints the title bar, which shows it.
    void SetTitle(LPCTSTR lpszTitle);
    BOOL OnInitDialog() override;
    CWndPopoTitle* GetTitleBar() const { return m_pTitle; }

    virtual int OnCreateContent(LPCREATESTRUCT lpCreateStruct);
    // Extra drawing of derived dialogs, with the off-screen DC, after the frame and background.
    virtual void OnDrawContent(HDC hDC);
    virtual void OnSizeContent(UINT nType, int cx, int cy);
    // Moves the window to x, y (parent client coordinates) keeping its size.
    virtual void MoveCtrlTo(int x, int y, CWnd* pWnd);

    int m_nTitleHeight = 30;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()

    CWndPopoTitle* m_pTitle = nullptr;
    // Attached in OnInitDialog and left unconfigured, as every popup does: it draws no shadow.
    CWndShadow m_shadow;
};
