// Flat bitmap button.

#include "ButtonSTEX.h"

#include <cwchar>

IMPLEMENT_DYNAMIC(CButtonSTEX, CButton)

BEGIN_MESSAGE_MAP(CButtonSTEX, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KILLFOCUS()
    ON_WM_CANCELMODE()
    ON_WM_ACTIVATE()
    ON_WM_ENABLE()
    ON_WM_SYSCOLORCHANGE()
    ON_WM_GETDLGCODE()
    ON_MESSAGE(BM_SETSTYLE, &CButtonSTEX::OnSetStyle)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

namespace {

// A memory DC with the bitmap selected, for reading and writing its pixels.
class CBitmapPixels {
public:
    // Makes a memory DC compatible with the screen and selects the bitmap into it, so GetPixel and
    // SetPixel work on that bitmap's own pixels. GDI lets a bitmap sit in only one DC at a time.
    explicit CBitmapPixels(HBITMAP hBitmap) : m_hDC(CreateCompatibleDC(nullptr))
    {
        m_hOld = SelectObject(m_hDC, hBitmap);
    }
    // The previous object goes back into the DC before the DC is deleted. This releases the bitmap
    // so DrawTransparent can later select it into its own DC.
    ~CBitmapPixels()
    {
        SelectObject(m_hDC, m_hOld);
        DeleteDC(m_hDC);
    }
    CBitmapPixels(const CBitmapPixels&) = delete;
    CBitmapPixels& operator=(const CBitmapPixels&) = delete;
    COLORREF Get(int x, int y) const { return GetPixel(m_hDC, x, y); }
    void Set(int x, int y, COLORREF c) { SetPixel(m_hDC, x, y, c); }

private:
    HDC m_hDC;
    HGDIOBJ m_hOld = nullptr;
};

}  // namespace

// All three face colours start as the system button face, and OnSysColorChange resets them to it.
// Until something else changes them, the face looks the same hovered, focused or idle.
CButtonSTEX::CButtonSTEX()
    : m_crFaceOver(GetSysColor(COLOR_BTNFACE)), m_crFaceFocus(GetSysColor(COLOR_BTNFACE)),
      m_crFaceOut(GetSysColor(COLOR_BTNFACE))
{
}

CButtonSTEX::~CButtonSTEX() { FreeBitmaps(); }

// Each slot goes back to its defaults, so ChooseBitmap afterwards sees no hover bitmap and returns
// -1. The grey bitmap made from the hover slot is freed as well.
void CButtonSTEX::FreeBitmaps()
{
    for (Slot& s : m_bitmaps) {
        if (s.hBitmap != nullptr) DeleteObject(s.hBitmap);
        if (s.hMask != nullptr) DeleteObject(s.hMask);
        s = Slot{};
    }
    if (m_hGrey != nullptr) {
        DeleteObject(m_hGrey);
        m_hGrey = nullptr;
    }
}

// Every slot gets black (0) as its transparent colour. A nullptr path or a file that fails to load
// gives a null handle. If that handle is the hover one, SetBitmaps returns FALSE and deletes the
// other three.
BOOL CButtonSTEX::SetBitmapFiles(LPCTSTR lpszHover, LPCTSTR lpszNormal, LPCTSTR lpszPressed, LPCTSTR lpszDisabled)
{
    auto load = [](LPCTSTR path) -> HBITMAP {
        if (path == nullptr) {
            return nullptr;
        }
        return static_cast<HBITMAP>(
            LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
    };
    return SetBitmaps(load(lpszHover), 0, load(lpszNormal), 0, load(lpszPressed), 0, load(lpszDisabled), 0);
}

BOOL CButtonSTEX::SetBitmaps(HBITMAP hHover, COLORREF crHover, HBITMAP hNormal, COLORREF crNormal, HBITMAP hPressed,
                             COLORREF crPressed, HBITMAP hDisabled, COLORREF crDisabled)
{
    // The old bitmaps are freed before anything is checked, so a failing call leaves the button
    // with no bitmaps at all.
    FreeBitmaps();
    const HBITMAP given[4] = {hHover, hNormal, hPressed, hDisabled};
    const COLORREF transparent[4] = {crHover, crNormal, crPressed, crDisabled};
    auto invalidate = [this] {
        if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
    };
    if (hHover == nullptr) {
        // The button owns what it is given: nothing taken, nothing kept.
        for (HBITMAP h : given) {
            if (h != nullptr) DeleteObject(h);
        }
        invalidate();
        return FALSE;
    }
    bool failed = false;
    // Slots are filled in order hover, normal, pressed, disabled, and the loop stops at the first
    // failure. Null handles just leave their slot empty.
    for (int i = 0; i < 4 && !failed; ++i) {
        if (given[i] == nullptr) {
            continue;
        }
        Slot& s = m_bitmaps[i];
        s.hBitmap = given[i];
        s.crTransparent = transparent[i];
        BITMAP bm{};
        // The handle is already stored in the slot at this point. That way FreeBitmaps deletes it
        // in the failure path below.
        if (GetObject(s.hBitmap, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
            failed = true;
            break;
        }
        s.cx = bm.bmWidth;
        s.cy = bm.bmHeight;
        // Mask: white where the bitmap is transparent, black elsewhere; the transparent pixels of the
        // bitmap itself become black, so mask AND then bitmap OR shows the face through them.
        s.hMask = CreateBitmap(s.cx, s.cy, 1, 32, nullptr);
        if (s.hMask == nullptr) {
            failed = true;
            break;
        }
        // Only an exact colour match counts as transparent. With black as the key, RGB(1,0,0)
        // stays opaque.
        CBitmapPixels src(s.hBitmap);
        CBitmapPixels mask(s.hMask);
        for (int y = 0; y < s.cy; ++y) {
            for (int x = 0; x < s.cx; ++x) {
                if (src.Get(x, y) == s.crTransparent) {
                    mask.Set(x, y, RGB(255, 255, 255));
                    src.Set(x, y, RGB(0, 0, 0));
                } else {
                    mask.Set(x, y, RGB(0, 0, 0));
                }
            }
        }
    }
    // A grey image is made only when no disabled bitmap was given. It is derived pixel by pixel
    // from the hover slot and reuses that slot's mask.
    if (!failed && m_bitmaps[BTNST_DISABLED].hBitmap == nullptr) {
        const Slot& s = m_bitmaps[BTNST_HOVER];
        m_hGrey = CreateBitmap(s.cx, s.cy, 1, 32, nullptr);
        if (m_hGrey == nullptr) {
            failed = true;
        } else {
            CBitmapPixels src(s.hBitmap);
            CBitmapPixels mask(s.hMask);
            CBitmapPixels grey(m_hGrey);
            for (int y = 0; y < s.cy; ++y) {
                for (int x = 0; x < s.cx; ++x) {
                    if (mask.Get(x, y) == RGB(255, 255, 255)) {
                        grey.Set(x, y, RGB(130, 130, 130));
                        continue;
                    }
                    const COLORREF c = src.Get(x, y);
                    // Weighted luminance, truncated toward zero. Pure red RGB(255,0,0) gives 0.299
                    // × 255 = 76.245, so the grey pixel is RGB(76,76,76).
                    const int g = static_cast<int>(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c));
                    grey.Set(x, y, RGB(g, g, g));
                }
            }
        }
    }
    // On failure every slot and the grey bitmap are released. The loop then deletes given handles
    // that never reached a slot.
    if (failed) {
        FreeBitmaps();
        for (int i = 0; i < 4; ++i) {
            // Bitmaps not yet taken into a slot when the failure happened.
            bool taken = false;
            for (const Slot& s : m_bitmaps)
                taken = taken || s.hBitmap == given[i];
            // GetObject with a null buffer returns non-zero only while the handle still names a
            // GDI object. Handles already deleted by FreeBitmaps are therefore passed over.
            if (!taken && given[i] != nullptr && GetObject(given[i], 0, nullptr) != 0) DeleteObject(given[i]);
        }
    }
    invalidate();
    return failed ? FALSE : TRUE;
}

// Only the text is used; alignment, position and colours are ignored. The font is the icon-title
// font at a 12-pixel character height. A nullptr text takes the current window text. The window
// text is then emptied, so the caption lives only in m_strCaption.
void CButtonSTEX::SetCaption(LPCTSTR lpszText, BOOL, BOOL, int, int, int, int, COLORREF, COLORREF)
{
    m_fontCaption.DeleteObject();
    LOGFONT lf{};
    SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
    lf.lfHeight = -12;
    m_fontCaption.CreateFontIndirect(&lf);
    if (lpszText != nullptr) {
        m_strCaption = lpszText;
    } else if (GetSafeHwnd() != nullptr) {
        GetWindowText(m_strCaption);
    }
    if (GetSafeHwnd() != nullptr) {
        SetWindowText(L"");
        Invalidate(TRUE);
    }
}

void CButtonSTEX::SetSelected(BOOL bSelected)
{
    m_bSelected = bSelected;
    if (GetSafeHwnd() != nullptr) {
        Invalidate(TRUE);
    }
}

// Selection overrides every other case, including disabled. Traces: hovered and pressed with no
// pressed bitmap gives slot 0 (hover). Not hovered with no normal bitmap also gives 0. Disabled
// with a disabled bitmap gives 3. Selected with a pressed bitmap gives 2 in any state.
int CButtonSTEX::ChooseBitmap(BOOL bPressed, BOOL bDisabled) const
{
    if (m_bitmaps[BTNST_HOVER].hBitmap == nullptr) {
        return -1;
    }
    auto has = [this](int i) { return m_bitmaps[i].hBitmap != nullptr; };
    int slot;
    if (bDisabled) {
        slot = has(BTNST_DISABLED) ? BTNST_DISABLED : BTNST_HOVER;
    } else if (m_bMouseOver) {
        slot = (bPressed && has(BTNST_PRESSED)) ? BTNST_PRESSED : BTNST_HOVER;
    } else {
        slot = has(BTNST_NORMAL) ? BTNST_NORMAL : BTNST_HOVER;
    }
    if (m_bSelected) {
        slot = has(BTNST_PRESSED) ? BTNST_PRESSED : BTNST_HOVER;
    }
    return slot;
}

void CButtonSTEX::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // The default-button flag must be read before BS_OWNERDRAW replaces the type bits, since it
    // would be lost afterwards. OnGetDlgCode reports it from here on.
    m_bIsDefault = (GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? TRUE : FALSE;
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

BOOL CButtonSTEX::PreTranslateMessage(MSG* pMsg)
{
    // Two quick clicks count as two clicks.
    if (pMsg != nullptr && pMsg->message == WM_LBUTTONDBLCLK) {
        pMsg->message = WM_LBUTTONDOWN;
    }
    return CButton::PreTranslateMessage(pMsg);
}

BOOL CButtonSTEX::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        SetFocus();
        return FALSE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, pResult);
}

void CButtonSTEX::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (lpDIS == nullptr || lpDIS->hDC == nullptr) {
        return;
    }
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    // The state is kept in members because DrawFace, DrawFrame and CancelHover's repaint read
    // these values rather than the DRAWITEMSTRUCT.
    m_bPressed = (lpDIS->itemState & ODS_SELECTED) != 0 ? TRUE : FALSE;
    m_bFocused = (lpDIS->itemState & ODS_FOCUS) != 0 ? TRUE : FALSE;
    m_bDisabled = (lpDIS->itemState & ODS_DISABLED) != 0 ? TRUE : FALSE;
    const CRect item(lpDIS->rcItem);
    // Drawing order is face, edge, bitmap, then caption on top. The caption is always black and
    // centred on one line across the whole item.
    pDC->SetBkMode(TRANSPARENT);
    DrawFace(pDC, item);
    DrawFrame(pDC, item);
    DrawIconImage();
    if (m_bitmaps[BTNST_HOVER].hBitmap != nullptr) {
        DrawBitmapImage(pDC, !m_strCaption.IsEmpty(), item, item, m_bPressed, m_bDisabled);
    }
    if (!m_strCaption.IsEmpty()) {
        HGDIOBJ oldFont = m_fontCaption.m_hObject != nullptr ? pDC->SelectObject(m_fontCaption.m_hObject) : nullptr;
        pDC->SetTextColor(RGB(0, 0, 0));
        CRect text = item;
        pDC->DrawText(m_strCaption, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (oldFont != nullptr) pDC->SelectObject(oldFont);
    }
    DrawCaption();
}

void CButtonSTEX::DrawFace(CDC* pDC, const CRect& rect)
{
    // Hover or press takes the over colour; otherwise focus picks the focus colour and the rest
    // use the out colour.
    const COLORREF face = (m_bMouseOver || m_bPressed) ? m_crFaceOver : (m_bFocused ? m_crFaceFocus : m_crFaceOut);
    pDC->FillSolidRect(&rect, face);
}

void CButtonSTEX::DrawFrame(CDC* pDC, const CRect& rect)
{
    if (!m_bDrawBorder) {
        return;
    }
    // Pressed draws a sunken edge (shadow top-left) and hover a raised one. Idle buttons get no
    // edge.
    if (m_bPressed) {
        pDC->Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    } else if (m_bMouseOver) {
        pDC->Draw3dRect(&rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    }
}

// The AND with the mask keeps the face where the mask is white and blackens it where the mask is
// black. The OR then adds the bitmap, whose transparent pixels were turned black, so only its
// opaque pixels land on the face.
void CButtonSTEX::DrawTransparent(CDC* pDC, int x, int y, int cx, int cy, HBITMAP hBitmap, HBITMAP hMask)
{
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(hMask));
    pDC->BitBlt(x, y, cx, cy, &mem, 0, 0, SRCAND);
    mem.SelectObject(static_cast<HGDIOBJ>(hBitmap));
    pDC->BitBlt(x, y, cx, cy, &mem, 0, 0, SRCPAINT);
    mem.SelectObject(old);
}

void CButtonSTEX::DrawBitmapImage(CDC* pDC, BOOL, const CRect& rcItem, const CRect&, BOOL bPressed, BOOL bDisabled)
{
    const int slot = ChooseBitmap(bPressed, bDisabled);
    if (slot < 0) {
        return;
    }
    const Slot& s = m_bitmaps[slot];
    // Centred in the item. For a 40-pixel-wide item and a 16-pixel bitmap, x is left + 12. A
    // bitmap larger than the item starts before its edge.
    const int x = rcItem.left + (rcItem.Width() - s.cx) / 2;
    const int y = rcItem.top + (rcItem.Height() - s.cy) / 2;
    // The grey image is used only when a disabled button falls back to the hover slot, which
    // matches the hover mask it was built with.
    if (bDisabled && m_hGrey != nullptr && slot == BTNST_HOVER) {
        DrawTransparent(pDC, x, y, s.cx, s.cy, m_hGrey, s.hMask);
        return;
    }
    DrawTransparent(pDC, x, y, s.cx, s.cy, s.hBitmap, s.hMask);
}

void CButtonSTEX::CancelHover()
{
    if (m_bMouseOver) {
        m_bMouseOver = FALSE;
        Invalidate(TRUE);
    }
}

void CButtonSTEX::OnMouseMove(UINT nFlags, CPoint point)
{
    CButton::OnMouseMove(nFlags, point);
    // While the left button is held, a pointer that was not already hovering is ignored. A press
    // that started elsewhere and drags in therefore does not light the button.
    if ((nFlags & MK_LBUTTON) != 0 && !m_bMouseOver) {
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point)) {
        if (!m_bMouseOver) {
            m_bMouseOver = TRUE;
            Invalidate(TRUE);
            // A leave request is made on each entry because a TME_LEAVE request ends once
            // WM_MOUSELEAVE is posted.
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            ::TrackMouseEvent(&tme);
        }
    } else {
        CancelHover();
    }
}

void CButtonSTEX::OnMouseLeave()
{
    CancelHover();
    CButton::OnMouseLeave();
}

void CButtonSTEX::OnKillFocus(CWnd* pNewWnd)
{
    CButton::OnKillFocus(pNewWnd);
    CancelHover();
}

void CButtonSTEX::OnCancelMode()
{
    CButton::OnCancelMode();
    CancelHover();
}

// Deactivation clears hover, since no further moves or leave may arrive for this button.
void CButtonSTEX::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CButton::OnActivate(nState, pWndOther, bMinimized);
    if (nState == WA_INACTIVE) {
        CancelHover();
    }
}

void CButtonSTEX::OnEnable(BOOL bEnable)
{
    CButton::OnEnable(bEnable);
    // The focus moves to the next dialog control when the parent is a dialog. If it is still here,
    // the focus goes to the parent itself.
    if (!bEnable) {
        // A disabled window must not keep the focus.
        if (CWnd::GetFocus() == this) {
            if (CWnd* parent = GetParent()) {
                if (parent->IsKindOf(RUNTIME_CLASS(CDialog))) {
                    static_cast<CDialog*>(parent)->NextDlgCtrl();
                }
                if (CWnd::GetFocus() == this) {
                    parent->SetFocus();
                }
            }
        }
        CancelHover();
    }
}

void CButtonSTEX::OnSysColorChange()
{
    CButton::OnSysColorChange();
    // A theme change puts all three face colours back to the new system button face.
    m_crFaceOver = m_crFaceFocus = m_crFaceOut = GetSysColor(COLOR_BTNFACE);
    Invalidate(TRUE);
}

UINT CButtonSTEX::OnGetDlgCode()
{
    // DLGC_DEFPUSHBUTTON or DLGC_UNDEFPUSHBUTTON tells the dialog manager whether this owner-drawn
    // button is currently the default.
    return CButton::OnGetDlgCode() | (m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

LRESULT CButtonSTEX::OnSetStyle(WPARAM wParam, LPARAM lParam)
{
    // The dialog manager sends BM_SETSTYLE when the default button changes. The new default flag
    // is kept, but the style passed on stays owner-draw so DrawItem keeps painting.
    m_bIsDefault = (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? TRUE : FALSE;
    return DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lParam);
}

// The reflected colour message returns the stock null brush, so no background brush is painted
// behind the button.
HBRUSH CButtonSTEX::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }
