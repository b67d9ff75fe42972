// The title bar of the borderless main window: logo and title, the File and Video tabs, and the
// menu, minimise, maximise/restore and close buttons. It drags the window while it is not
// maximised and opens the settings, user, status-window setup and about dialogs from its menu.
#pragma once

#include "CxNivraButton.h"
#include "ImgBase.h"
#include "win/afxwin.h"

class CDlgStautsWndSetup;

class CDlgTop : public CDialog {
public:
    enum {
        IDD = 147,
        IDR_MAINMENU = 130,
        IDC_MENU = 1187,
        IDC_MIN = 1110,
        IDC_MAX = 1112,
        IDC_CLOSE = 1111,
        IDC_TAB_FILE = 1113,
        IDC_TAB_VIDEO = 1114,
        ID_CONFIG = 32786,
        ID_ABOUT = 32787,
        ID_USERMGR = 32788,
        ID_STATUS_SETUP = 32824,
    };

    explicit CDlgTop(CWnd* pParent = nullptr);
    ~CDlgTop() override;

    void SetTabState(int nIndex);
    void OnFileTab();
    void OnVideoTab();
    // The menu of the menu button, built anew each time (the caller destroys it).
    BOOL BuildMainMenu(CMenu& menu) const;

    const CString& GetTitle() const { return m_strTitle; }
    CCxNivraButton& GetButton(int id);
    CImgBase* GetLogo() const { return m_pLogo; }
    CDlgStautsWndSetup* GetStatusSetup() const { return m_pStatusSetup; }
    BOOL IsDragging() const { return m_bDragging; }
    // The maximise button's glyph after the main window's state: called on every size change.
    void UpdateMaxButton();

    static void RegisterTemplate();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnMinimize();
    afx_msg void OnMaximize();
    afx_msg void OnMainMenu();
    afx_msg void OnConfig();
    afx_msg void OnAbout();
    afx_msg void OnUserMgr();
    afx_msg void OnStatusWndSetup();
    DECLARE_MESSAGE_MAP()

private:
    void LoadSkin();
    void Layout(int cx, int cy);
    BOOL IsParentMaximized() const;

    CCxNivraButton m_btnMenu, m_btnVideo, m_btnFile, m_btnMax, m_btnMin, m_btnClose;
    CString m_strTitle;
    CImgBase* m_pLogo = nullptr;
    CDlgStautsWndSetup* m_pStatusSetup = nullptr;
    BOOL m_bDragging = FALSE;
    int m_nMaxGlyph = -1;  // 1 restore shown, 0 maximise shown, -1 none yet
    CPoint m_ptDrag;
};
