#pragma once
// Flat owner-drawn button showing one of four bitmaps (black is transparent) on the button face, a
// one-pixel 3-D edge while the mouse is over it or while it is pressed, a caption across the whole
// face, and a selected look that the owner switches to show a toggle state.

#include <win/afxwin.h>

class CButtonSTEX : public CButton {
    DECLARE_DYNAMIC(CButtonSTEX)
public:
    enum { BTNST_HOVER = 0, BTNST_NORMAL = 1, BTNST_PRESSED = 2, BTNST_DISABLED = 3 };

    CButtonSTEX();
    ~CButtonSTEX() override;

    // Four .bmp paths (any may be nullptr); black pixels are transparent.
    BOOL SetBitmapFiles(LPCTSTR lpszHover, LPCTSTR lpszNormal, LPCTSTR lpszPressed, LPCTSTR lpszDisabled);
    // The bitmaps become the button's (it deletes them). Nothing is set without a hover bitmap.
    BOOL SetBitmaps(HBITMAP hHover, COLORREF crHover, HBITMAP hNormal, COLORREF crNormal, HBITMAP hPressed,
                    COLORREF crPressed, HBITMAP hDisabled, COLORREF crDisabled);
    void SetCaption(LPCTSTR lpszText, BOOL bCenterH, BOOL bCenterV, int x, int y, int cx, int cy, COLORREF clr1,
                    COLORREF clr2);
    void SetSelected(BOOL bSelected);
    BOOL IsSelected() const { return m_bSelected; }
    BOOL IsMouseOver() const { return m_bMouseOver; }
    // The bitmap slot DrawItem shows for the state (-1 when the button has no bitmap).
    int ChooseBitmap(BOOL bPressed, BOOL bDisabled) const;
    HBITMAP GetBitmap(int nSlot) const { return (nSlot >= 0 && nSlot < 4) ? m_bitmaps[nSlot].hBitmap : nullptr; }
    HBITMAP GetGreyBitmap() const { return m_hGrey; }

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // A click takes the focus; the notification still reaches the parent.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    virtual void DrawFace(CDC* pDC, const CRect& rect);
    virtual void DrawFrame(CDC* pDC, const CRect& rect);
    virtual void DrawIconImage() {}
    virtual void DrawBitmapImage(CDC* pDC, BOOL bHasText, const CRect& rcItem, const CRect& rcText, BOOL bPressed,
                                 BOOL bDisabled);
    virtual void DrawCaption() {}

    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnCancelMode();
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnSysColorChange();
    afx_msg UINT OnGetDlgCode();
    afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    struct Slot {
        HBITMAP hBitmap = nullptr;
        int cx = 0;
        int cy = 0;
        HBITMAP hMask = nullptr;
        COLORREF crTransparent = 0;
    };
    void FreeBitmaps();
    void CancelHover();
    static void DrawTransparent(CDC* pDC, int x, int y, int cx, int cy, HBITMAP hBitmap, HBITMAP hMask);

    BOOL m_bIsFlat = TRUE;
    BOOL m_bMouseOver = FALSE;
    BOOL m_bPressed = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bIsDefault = FALSE;
    BOOL m_bDrawBorder = TRUE;
    COLORREF m_crFaceOver;
    COLORREF m_crFaceFocus;
    COLORREF m_crFaceOut;
    Slot m_bitmaps[4];
    HBITMAP m_hGrey = nullptr;
    CFont m_fontCaption;
    CString m_strCaption;
    BOOL m_bSelected = FALSE;
};
