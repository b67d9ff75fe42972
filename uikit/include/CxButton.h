#pragma once
// Owner-drawn push buttons whose whole face is a skin image, one per draw state (0 normal, 1 hover,
// 2 pressed, 3 disabled), stretched over the button, with the caption on top in a theme colour.

#include <win/afxwin.h>

#include "ImgBase.h"

// Hover of a skinned button after a move to `point` (client coordinates): true while the pointer is
// inside. Entering asks for WM_MOUSELEAVE, so the leave is learnt without a capture.
bool HoverAfterMove(CWnd& button, CPoint point, bool hover);

class CCxButton : public CButton {
    DECLARE_DYNAMIC(CCxButton)
public:
    CCxButton();
    ~CCxButton() override;

    // Normal and pressed given: images 0 and 2 from them, 1 from hover (else pressed), 3 from
    // disabled (else normal). Otherwise the theme's default button images. The button takes the
    // normal image's size; when that image cannot be loaded it keeps its size and draws a plain face.
    virtual void SetImages(LPCTSTR lpszNormal, LPCTSTR lpszPressed, LPCTSTR lpszHover = nullptr,
                           LPCTSTR lpszDisabled = nullptr);
    virtual void OnHoverIn() {}
    virtual void OnHoverOut() {}

    // Stores the caption (nullptr: a single space, shown as no text) and makes it the window text.
    void SetText(LPCTSTR lpszText);
    const CString& GetText() const { return m_strText; }

    // 0 normal, 1 hover, 2 pressed, 3 disabled, from the owner-draw state and the pointer over it.
    int GetDrawState(UINT nItemState) const;
    bool IsHover() const { return m_bHover; }
    CImgBase* GetImage(int nState) const { return (nState >= 0 && nState < 4) ? m_pImages[nState] : nullptr; }

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    COLORREF m_clrOver;
    COLORREF m_clrNormal;
    COLORREF m_clrDisabled = RGB(127, 127, 127);

protected:
    // Draws the face and bUseWindowText: an empty caption falls back to the window text.
    void DrawButton(LPDRAWITEMSTRUCT lpDrawItemStruct, bool bUseWindowText);

    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnEnable(BOOL bEnable);
    DECLARE_MESSAGE_MAP()

    void SetHover(bool bHover);

    bool m_bHover = false;  // the pointer is over the button (from its moves and WM_MOUSELEAVE)
    HCURSOR m_hHandCursor = nullptr;
    CImgBase* m_pImages[4] = {};
    CString m_strText;
};

// CCxButton that draws its window text when no caption was given, so a dialog can set its texts
// with SetDlgItemText or SetWindowText.
class CCxTextButton : public CCxButton {
    DECLARE_DYNAMIC(CCxTextButton)
public:
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
};
