// Picture buttons with a state caption.

#include "CxNivraButton.h"
#include "CxButton.h"
#include "MemDCEx.h"

// The style is forced to owner-draw, so painting goes through DrawItem. The map only adds the
// cursor, hover and enable handling.
BEGIN_MESSAGE_MAP(CCxNivraButton, CButton)
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_ENABLE()
END_MESSAGE_MAP()

CCxNivraButton::CCxNivraButton()
{
    // The four image slots are indexed by the state that GetDrawState returns.
    for (CImgBase*& p : m_pImages)
        p = CreateImage(1);
}

CCxNivraButton::~CCxNivraButton()
{
    for (CImgBase*& p : m_pImages) {
        delete p;
        p = nullptr;
    }
}

// Builds the font lazily from the system icon-title font, at a character height of 12 pixels (a
// negative lfHeight). If the query fails, a zeroed LOGFONT is used instead. SetFont calls this
// first, so its changes keep the face copied from the system.
void CCxNivraButton::EnsureFont()
{
    if (m_bFontMade) return;
    if (!SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(LOGFONT), &m_lf, 0)) m_lf = LOGFONT{};
    m_lf.lfHeight = -12;
    m_font.CreateFontIndirect(&m_lf);
    m_bFontMade = true;
}

void CCxNivraButton::Repaint()
{
    if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
}

void CCxNivraButton::SetImages(LPCTSTR lpszNormal, LPCTSTR lpszActive)
{
    // The normal image fills slots 0 and 3, and the active image fills slots 1 and 2. A null name
    // leaves its slots unchanged.
    if (lpszNormal != nullptr) {
        m_pImages[0]->LoadFile(lpszNormal);
        m_pImages[3]->LoadFile(lpszNormal);
    }
    if (lpszActive != nullptr) {
        m_pImages[1]->LoadFile(lpszActive);
        m_pImages[2]->LoadFile(lpszActive);
    }
    Repaint();
}

void CCxNivraButton::SetTextColors(COLORREF clrNormal, COLORREF clrActive)
{
    m_clrText[0] = m_clrText[3] = clrNormal;
    m_clrText[1] = m_clrText[2] = clrActive;
    Repaint();
}

void CCxNivraButton::SetText(LPCTSTR lpszText)
{
    m_strText = lpszText != nullptr ? CString(lpszText) : CString();
    Repaint();
}

// nHeight is a character height in pixels, negated for the LOGFONT. The old font is deleted before
// it is rebuilt.
void CCxNivraButton::SetFont(int nHeight, int nWeight)
{
    EnsureFont();
    m_lf.lfHeight = -nHeight;
    m_lf.lfWeight = nWeight;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_lf);
    if (GetSafeHwnd() != nullptr && !m_strText.IsEmpty()) Invalidate(TRUE);
}

void CCxNivraButton::SetSelected(BOOL bSelected)
{
    m_bSelected = bSelected;
    // Redraws right away with RDW_UPDATENOW, so the new state is painted before this returns.
    if (GetSafeHwnd() != nullptr) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CCxNivraButton::PreCreateWindow(CREATESTRUCT& cs)
{
    // Covers buttons created in code. PreSubclassWindow covers the controls that a dialog template
    // creates and DDX subclasses.
    cs.style |= BS_OWNERDRAW;
    return CButton::PreCreateWindow(cs);
}

void CCxNivraButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
}

int CCxNivraButton::GetDrawState(UINT nItemState) const
{
    // Selected, pressed and hover take priority over disabled. For example, a disabled button
    // marked selected draws as active.
    if (m_bSelected || (nItemState & ODS_SELECTED) != 0 || m_bHover) return 1;
    if ((nItemState & ODS_DISABLED) != 0) return 3;
    return 0;
}

void CCxNivraButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (lpDIS == nullptr || lpDIS->hDC == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.Width() <= 0 || rc.Height() <= 0) return;
    const int state = GetDrawState(lpDIS->itemState);
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CMemDCEx mem(pDC, &rc);
    mem.SetBkMode(TRANSPARENT);
    if (m_pImages[state] != nullptr && m_pImages[state]->IsValid()) {
        m_pImages[state]->DrawToRect(mem.m_hDC, rc);
    } else {
        // With no valid image for the state, the state is drawn as a flat colour, lighter unless
        // the state is active.
        mem.FillSolidRect(&rc, state == 1 ? RGB(200, 216, 238) : RGB(236, 238, 241));
    }
    if (!m_strText.IsEmpty()) {
        EnsureFont();
        CFont* pOldFont = mem.SelectObject(&m_font);
        mem.SetTextColor(m_clrText[state]);
        // -1 means centred. Otherwise the text is left-aligned from m_nTextLeft, with a top below
        // 1 clamped to 0.
        if (m_nTextLeft == -1) {
            mem.DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        } else {
            CRect rt(m_nTextLeft, m_nTextTop < 1 ? 0 : m_nTextTop, rc.right, rc.bottom);
            mem.DrawText(m_strText, &rt, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
        mem.SelectObject(pOldFont);
    }
}

void CCxNivraButton::OnMouseMove(UINT nFlags, CPoint point)
{
    CButton::OnMouseMove(nFlags, point);
    // While the left button is held, the hover state stays as it was.
    if ((nFlags & MK_LBUTTON) != 0) return;
    SetHover(HoverAfterMove(*this, point, m_bHover));
}

void CCxNivraButton::OnMouseLeave()
{
    SetHover(false);
    CButton::OnMouseLeave();
}

void CCxNivraButton::OnEnable(BOOL bEnable)
{
    // A button that becomes disabled drops its hover, so it doesn't keep drawing as active.
    if (!bEnable) SetHover(false);
    CButton::OnEnable(bEnable);
}

// Repaints only on a change, without erasing, and updates the window at once.
void CCxNivraButton::SetHover(bool bHover)
{
    if (m_bHover == bHover) return;
    m_bHover = bHover;
    Invalidate(FALSE);
    UpdateWindow();
}

BOOL CCxNivraButton::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    HCURSOR hHand = ::LoadCursor(nullptr, IDC_HAND);
    // If the hand cursor can't be loaded, the base class sets the default cursor.
    if (hHand == nullptr) return CButton::OnSetCursor(pWnd, nHitTest, message);
    ::SetCursor(hHand);
    return TRUE;
}
