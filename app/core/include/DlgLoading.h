// The loading popup: a small borderless window with an animated picture and a waiting text, made
// once by the main window and shown while a folder is searched or a list loads.
#pragma once

#include "win/afxwin.h"

class CDlgLoading : public CDialog {
public:
    enum { IDD = 168, IDC_LOADING_TEXT = 1185, IDC_LOADING_PIC = 1184 };

    explicit CDlgLoading(CWnd* pParent = nullptr);
    ~CDlgLoading() override;

    // Creates the (hidden) window from its template.
    BOOL Create(CWnd* pParent);
    void ShowLoading();
    void HideLoading();
    BOOL IsLoadingVisible() const;
    BOOL IsAnimating() const;
    const CString& GetText() const { return m_strText; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    CStatic m_stcText;
    CPictureEx m_picAnimation;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    HBRUSH m_hBrush = nullptr;
    CString m_strText;
    CFont m_font;
};
