// Skinned image buttons.

#include "CxButton.h"

#include <string>

#include "GlobalFont.h"
#include "PathManager.h"

IMPLEMENT_DYNAMIC(CCxButton, CButton)
IMPLEMENT_DYNAMIC(CCxTextButton, CCxButton)

BEGIN_MESSAGE_MAP(CCxButton, CButton)
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_ENABLE()
END_MESSAGE_MAP()

namespace {

// The face drawn in place of a skin image that could not be loaded: flat, a shade per state, so the
// button stays usable and readable with an incomplete theme.
void DrawPlainFace(HDC hDC, const RECT& rc, int nState)
{
    // Four entries indexed by the draw state from GetDrawState: 0 normal, 1 hover, 2 pressed, 3
    // disabled. This is the same order as the image slots in m_pImages.
    static const COLORREF kFace[4] = {RGB(236, 238, 241), RGB(222, 232, 246), RGB(200, 216, 238), RGB(236, 236, 236)};
    static const COLORREF kEdge[4] = {RGB(160, 166, 176), RGB(98, 140, 200), RGB(70, 112, 176), RGB(200, 200, 200)};
    // Each brush is deleted right after its single use and is never selected into the DC, so the
    // call leaves no GDI object behind.
    HBRUSH face = CreateSolidBrush(kFace[nState]);
    FillRect(hDC, &rc, face);
    DeleteObject(face);
    HBRUSH edge = CreateSolidBrush(kEdge[nState]);
    FrameRect(hDC, &rc, edge);
    DeleteObject(edge);
}

}  // namespace

CCxButton::CCxButton()
{
    // Every draw state gets its own image object up front, so later code can call through any slot
    // without a null check on a loaded button.
    for (CImgBase*& p : m_pImages) {
        p = CreateImage(1);
    }
    const CPathManager* theme = GetPathManager();
    // Both text colours come from the theme when there is one, and are black otherwise.
    m_clrOver = theme != nullptr ? theme->m_dwRGBBtnOverText : RGB(0, 0, 0);
    m_clrNormal = theme != nullptr ? theme->m_dwRGBBtnNormalText : RGB(0, 0, 0);
}

CCxButton::~CCxButton()
{
    for (CImgBase*& p : m_pImages) {
        delete p;
        p = nullptr;
    }
}

void CCxButton::SetImages(LPCTSTR lpszNormal, LPCTSTR lpszPressed, LPCTSTR lpszHover, LPCTSTR lpszDisabled)
{
    // Custom images need both a normal and a pressed file. A missing hover image falls back to the
    // pressed one, and a missing disabled image to the normal one. Without both, the style
    // directory's defaults are loaded, with the over image serving for both hover and pressed.
    if (lpszNormal != nullptr && lpszPressed != nullptr) {
        m_pImages[0]->LoadFile(lpszNormal);
        m_pImages[2]->LoadFile(lpszPressed);
        m_pImages[1]->LoadFile(lpszHover != nullptr ? lpszHover : lpszPressed);
        m_pImages[3]->LoadFile(lpszDisabled != nullptr ? lpszDisabled : lpszNormal);
    } else {
        const CString dir = GetStyleDir();
        m_pImages[0]->LoadFile(dir + L"btn_bk.jpg");
        m_pImages[3]->LoadFile(dir + L"btn_bk_unenable.jpg");
        m_pImages[1]->LoadFile(dir + L"btn_bk_over.jpg");
        m_pImages[2]->LoadFile(dir + L"btn_bk_over.jpg");
    }
    // Before the window exists, only the images are loaded; no resize or repaint is tried.
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    // A missing normal image leaves the size alone: shrinking to 0 x 0 would hide the button.
    if (m_pImages[0]->IsValid()) {
        CRect rc;
        // GetWindowRect gives screen coordinates, which the parent turns into its client
        // coordinates, as MoveWindow expects for a child.
        GetWindowRect(&rc);
        if (CWnd* parent = GetParent()) {
            parent->ScreenToClient(&rc);
        }
        // The button takes the normal image's size while keeping its top-left corner. For example,
        // an 80 x 24 image makes an 80 x 24 button.
        MoveWindow(rc.left, rc.top, static_cast<int>(m_pImages[0]->GetWidth()),
                   static_cast<int>(m_pImages[0]->GetHeight()), TRUE);
    }
    Invalidate(TRUE);
}

void CCxButton::SetText(LPCTSTR lpszText)
{
    // A null text is stored as a single space. That marker is then turned into an empty window
    // text.
    m_strText = lpszText != nullptr ? CString(lpszText) : CString(L" ");
    if (GetSafeHwnd() != nullptr) {
        SetWindowText(m_strText == L" " ? L"" : m_strText.GetString());
        Invalidate(TRUE);
    }
}

void CCxButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // Owner draw sends all painting through DrawItem, which draws the skin and the text.
    ModifyStyle(0, BS_OWNERDRAW);
}

// Pressed wins over everything else. Without hover, a disabled button gives 3 and an enabled one
// 0, and hover gives 1. OnEnable clears hover on disabling, so a disabled button does not stay in
// state 1.
int CCxButton::GetDrawState(UINT nItemState) const
{
    if ((nItemState & ODS_SELECTED) != 0) {
        return 2;
    }
    if (!m_bHover) {
        return (nItemState & ODS_DISABLED) != 0 ? 3 : 0;
    }
    return 1;
}

void CCxButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { DrawButton(lpDrawItemStruct, false); }

// The text variant also falls back to the window text when no text was set.
void CCxTextButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { DrawButton(lpDrawItemStruct, true); }

// Draws into a memory bitmap of the client size and copies it with one BitBlt, so face and text
// appear together. A missing DC or an empty client draws nothing.
void CCxButton::DrawButton(LPDRAWITEMSTRUCT lpDIS, bool bUseWindowText)
{
    if (lpDIS == nullptr || lpDIS->hDC == nullptr) {
        return;
    }
    const int state = GetDrawState(lpDIS->itemState);
    CRect rc;
    GetClientRect(&rc);
    if (rc.Width() <= 0 || rc.Height() <= 0) {
        return;
    }
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(pDC, rc.Width(), rc.Height());
    CBitmap* pOld = mem.SelectObject(&bmp);
    mem.SetBkMode(TRANSPARENT);
    // A slot whose image did not load is replaced by the flat face, so an incomplete theme still
    // shows a button.
    if (m_pImages[state] != nullptr && m_pImages[state]->IsValid()) {
        m_pImages[state]->DrawAt(mem.m_hDC, 0, 0, rc.Width(), rc.Height());
    } else {
        DrawPlainFace(mem.m_hDC, rc, state);
    }

    CString text = m_strText;
    // Only the text-button variant reads the window text, and only when SetText left m_strText
    // empty.
    if (bUseWindowText && text.IsEmpty()) {
        GetWindowText(text);
    }
    if (!text.IsEmpty()) {
        HGDIOBJ oldFont = mem.SelectObject(static_cast<HGDIOBJ>(CGlobalFont::Normal()));
        // Normal uses the normal colour, disabled uses the disabled colour, and hover and pressed
        // both use the over colour.
        mem.SetTextColor(state == 0 ? m_clrNormal : (state == 3 ? m_clrDisabled : m_clrOver));
        const CSize size = mem.GetTextExtent(text);
        // Centres the text. For example, a 100 x 24 client and 40 x 14 text give x = 50 - 20 = 30
        // and y = 12 - 7 = 5, drawn at y 4, one pixel higher.
        const int x = rc.Width() / 2 - size.cx / 2;
        const int y = rc.Height() / 2 - size.cy / 2;
        mem.TextOut(x, y - 1, text);
        mem.SelectObject(oldFont);
    }
    pDC->BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    // The old bitmap goes back into mem before bmp and mem are destroyed at the end of the scope.
    mem.SelectObject(pOld);
}

// Returns whether the client point lies in the button. On entering while not yet hovering, it asks
// once for a leave notice, which then arrives as OnMouseLeave.
bool HoverAfterMove(CWnd& button, CPoint point, bool hover)
{
    CRect rc;
    button.GetClientRect(&rc);
    const bool inside = rc.PtInRect(point) != FALSE;
    if (inside && !hover) {
        // The pointer's leaving comes as WM_MOUSELEAVE: no capture, which would keep the mouse from
        // any dialog the button opens.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, button.m_hWnd, 0};
        ::TrackMouseEvent(&tme);
    }
    return inside;
}

void CCxButton::OnMouseMove(UINT nFlags, CPoint point)
{
    CButton::OnMouseMove(nFlags, point);
    // While the left button is held, the hover state is not updated at all.
    if ((nFlags & MK_LBUTTON) != 0) {
        return;
    }
    SetHover(HoverAfterMove(*this, point, m_bHover));
}

void CCxButton::OnMouseLeave()
{
    SetHover(false);
    CButton::OnMouseLeave();
}

void CCxButton::OnEnable(BOOL bEnable)
{
    // Disabling drops the hover first, so GetDrawState can pick the disabled face.
    if (!bEnable) SetHover(false);
    CButton::OnEnable(bEnable);
}

void CCxButton::SetHover(bool bHover)
{
    // Setting the same state again does nothing, so moves inside the button neither repaint nor
    // call OnHoverIn again.
    if (m_bHover == bHover) {
        return;
    }
    m_bHover = bHover;
    Invalidate(FALSE);
    // UpdateWindow paints the new face at once, before the hover callbacks run.
    UpdateWindow();
    if (bHover) {
        OnHoverIn();
    } else {
        OnHoverOut();
    }
}

BOOL CCxButton::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // The hand cursor is loaded once and cached. If it cannot be loaded, the base class chooses
    // the cursor.
    if (m_hHandCursor == nullptr) {
        m_hHandCursor = ::LoadCursor(nullptr, IDC_HAND);
    }
    if (m_hHandCursor == nullptr) {
        return CButton::OnSetCursor(pWnd, nHitTest, message);
    }
    ::SetCursor(m_hHandCursor);
    return TRUE;
}
