#pragma once
// Owner-drawn button of the panels: one picture per state stretched over the button and an optional
// one-line caption in a state colour. It can be held in its active look (tabs, the chosen disk).

#include <win/afxwin.h>

#include "ImgBase.h"

class CCxNivraButton : public CButton {
public:
    CCxNivraButton();
    ~CCxNivraButton() override;

    void SetImages(LPCTSTR lpszNormal, LPCTSTR lpszActive);
    void SetTextColors(COLORREF clrNormal, COLORREF clrActive);
    void SetText(LPCTSTR lpszText);
    const CString& GetText() const { return m_strText; }
    void SetFont(int nHeight, int nWeight);
    void SetTextLeft(int x) { m_nTextLeft = x; }
    void SetTextTop(int y) { m_nTextTop = y; }
    void SetSelected(BOOL bSelected);
    BOOL IsSelected() const { return m_bSelected; }

    // 0 normal, 1 active, 3 disabled, from the owner-draw state, the selected flag and the pointer
    // over the button.
    int GetDrawState(UINT nItemState) const;
    bool IsHover() const { return m_bHover; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnEnable(BOOL bEnable);
    DECLARE_MESSAGE_MAP()

private:
    void SetHover(bool bHover);

    void EnsureFont();
    void Repaint();

    CImgBase* m_pImages[4] = {};
    COLORREF m_clrText[4] = {0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF};
    CString m_strText;
    CFont m_font;  // made on first use: a button may be built before the application's fonts exist
    LOGFONT m_lf{};
    bool m_bFontMade = false;
    int m_nTextLeft = -1;
    int m_nTextTop = -1;
    BOOL m_bSelected = FALSE;
    bool m_bHover = false;  // the pointer is over the button (from its moves and WM_MOUSELEAVE)
};
