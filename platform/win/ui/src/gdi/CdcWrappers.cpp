// The class library's GDI objects, CDC and the window DCs, and the window members that use GDI.

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"

#include <QPaintEvent>

#include <cmath>
#include <utility>

#include <win/ui/QtBridge.h>
#include <win/ui/Wnd.h>

using namespace win::ui;

// Destroying a wrapper releases its handle, unless the handle was detached or the wrapper came
// from FromHandle.
CGdiObject::~CGdiObject() { DeleteObject(); }

// Stock objects never get an owner, so FromHandle on a stock handle gives a shared wrapper instead
// of this one.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (hObject == nullptr) return FALSE;
    m_hObject = hObject;
    // FromHandle gives back this object for the handle, as long as it holds it.
    if (GdiObj* o = LookupGdi(hObject); o != nullptr && !o->stock) {
        o->owner = this;
    }
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    // The back-link is cleared only when it points at this object, so another owner of the same
    // handle keeps its link.
    if (GdiObj* o = LookupGdi(m_hObject); o != nullptr && o->owner == this) {
        o->owner = nullptr;
    }
    return std::exchange(m_hObject, nullptr);
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr) return FALSE;
    GdiObj* o = LookupGdi(m_hObject);
    // A wrapper made by FromHandle does not own its handle.
    if (o != nullptr && o->wrapper.get() == this) {
        m_hObject = nullptr;
        return FALSE;
    }
    // The back-link is dropped before the handle is released, so no table entry still names this
    // wrapper as owner.
    if (o != nullptr && o->owner == this) {
        o->owner = nullptr;
    }
    BOOL r = ::DeleteObject(std::exchange(m_hObject, nullptr));
    return r;
}

BOOL CGdiObject::CreateStockObject(int nIndex) { return Attach(GetStockObject(nIndex)); }

// Creates the wrapper for a handle lazily and stores it in the table entry, which keeps it alive.
// Later calls for the same handle return the same object.
template <typename T> static T* WrapperOf(HGDIOBJ h)
{
    GdiObj* o = LookupGdi(h);
    if (o == nullptr) return nullptr;
    if (!o->wrapper) {
        o->wrapper = std::make_unique<T>();
        o->wrapper->m_hObject = h;
    }
    return static_cast<T*>(o->wrapper.get());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h)
{
    GdiObj* o = LookupGdi(h);
    if (o == nullptr) return nullptr;
    // An object that attached the handle is preferred, so FromHandle returns the caller's own
    // wrapper rather than a second one.
    if (o->owner != nullptr) return o->owner;
    switch (o->kind) {
    case GdiKind::Pen:
        return WrapperOf<CPen>(h);
    case GdiKind::Brush:
        return WrapperOf<CBrush>(h);
    case GdiKind::Font:
        return WrapperOf<CFont>(h);
    case GdiKind::Bitmap:
        return WrapperOf<CBitmap>(h);
    case GdiKind::Region:
        return WrapperOf<CRgn>(h);
    }
    return nullptr;
}

// These casts rely on the handle's kind matching the wrapper type chosen in
// CGdiObject::FromHandle.
CPen* CPen::FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
CBrush* CBrush::FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
CFont* CFont::FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
CRgn* CRgn::FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}
BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(::CreateFontIndirect(lpLogFont)); }
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    return Attach(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                               nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC*)
{
    LOGFONT lf{};
    // Tenths of a point at 96 dpi.
    lf.lfHeight = -static_cast<LONG>(std::lround(nPointSize * 96.0 / 720.0));
    lf.lfWeight = FW_NORMAL;
    // Copies at most LF_FACESIZE - 1 characters, so the zero-initialised last element keeps the
    // name terminated.
    if (lpszFaceName != nullptr) wcsncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC != nullptr ? pDC->m_hDC : nullptr, nWidth, nHeight));
}
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}
CSize CBitmap::GetBitmapDimension() const
{
    BITMAP bm{};
    if (GetBitmap(&bm) == 0) return CSize();
    return CSize(bm.bmWidth, bm.bmHeight);
}
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}
BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateEllipticRgn(x1, y1, x2, y2)); }
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    return ::CombineRgn(static_cast<HRGN>(m_hObject), pRgn1 != nullptr ? static_cast<HRGN>(pRgn1->m_hObject) : nullptr,
                        pRgn2 != nullptr ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}

// ---- CDC ----
CDC::~CDC()
{
    // Only DCs this object created, itself or as a paint or client DC, are deleted. Attached and
    // FromHandle DCs are left to their creator.
    if (m_bOwnsDC && m_hDC != nullptr) {
        ::DeleteDC(m_hDC);
    }
}

HDC CDC::GetSafeHdc() const
{
    const CDC* self = this;
    asm volatile("" : "+r"(self));  // see CWnd::GetSafeHwnd: callable on a null pointer
    return self != nullptr ? self->m_hDC : nullptr;
}

// The wrapper is kept in the DC table entry, so repeated calls for one HDC return the same CDC.
CDC* CDC::FromHandle(HDC hDC)
{
    Dc* dc = LookupDc(hDC);
    if (dc == nullptr) return nullptr;
    if (!dc->wrapper) {
        dc->wrapper = std::make_unique<CDC>();
        dc->wrapper->m_hDC = hDC;
        dc->wrapper->m_hAttribDC = hDC;
    }
    return dc->wrapper.get();
}

BOOL CDC::Attach(HDC hDC)
{
    if (hDC == nullptr) return FALSE;
    // An attached DC is borrowed: the destructor and Detach will not delete it.
    m_hDC = m_hAttribDC = hDC;
    m_bOwnsDC = false;
    return TRUE;
}

HDC CDC::Detach()
{
    m_hAttribDC = nullptr;
    m_bOwnsDC = false;
    return std::exchange(m_hDC, nullptr);
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    // Refuses to replace a DC this object already holds, which would otherwise be lost without
    // being deleted.
    if (m_hDC != nullptr) return FALSE;
    m_hDC = m_hAttribDC = ::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr);
    m_bOwnsDC = true;
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr) return FALSE;
    BOOL r = ::DeleteDC(m_hDC);
    m_hDC = m_hAttribDC = nullptr;
    m_bOwnsDC = false;
    return r;
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    // The returned pointer wraps whatever was selected before. It may be a table-owned wrapper
    // from FromHandle, or null if that handle is unknown.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, GetStockObject(nIndex)));
}
CPen* CDC::SelectObject(CPen* pPen)
{
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen != nullptr ? pPen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return CBrush::FromHandle(
        static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush != nullptr ? pBrush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* pFont)
{
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont != nullptr ? pFont->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return CBitmap::FromHandle(
        static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap != nullptr ? pBitmap->m_hObject : nullptr)));
}

CFont* CDC::GetCurrentFont() const
{
    Dc* dc = LookupDc(m_hDC);
    // The handle is rebuilt from the DC's current font entry, so the result goes through the same
    // FromHandle lookup as SelectObject.
    return dc != nullptr && dc->font != nullptr ? CFont::FromHandle(static_cast<HFONT>(ToHandle(dc->font))) : nullptr;
}
CBitmap* CDC::GetCurrentBitmap() const
{
    Dc* dc = LookupDc(m_hDC);
    return dc != nullptr && dc->bitmap != nullptr ? CBitmap::FromHandle(static_cast<HBITMAP>(ToHandle(dc->bitmap)))
                                                  : nullptr;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT old{};
    SetWindowOrgEx(m_hDC, x, y, &old);
    return CPoint(old);
}
CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT old{};
    SetViewportOrgEx(m_hDC, x, y, &old);
    return CPoint(old);
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    // The Dc record is changed directly; there is no OffsetViewportOrgEx call.
    Dc* dc = LookupDc(m_hDC);
    if (dc == nullptr) return CPoint();
    CPoint old(dc->viewportOrg.x(), dc->viewportOrg.y());
    dc->viewportOrg += QPoint(nWidth, nHeight);
    return old;
}
CPoint CDC::MoveTo(int x, int y)
{
    POINT old{};
    MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    ::FillRect(m_hDC, lpRect, pBrush != nullptr ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    ::FrameRect(m_hDC, lpRect, pBrush != nullptr ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush)
{
    return ::FillRgn(m_hDC, pRgn != nullptr ? static_cast<HRGN>(pRgn->m_hObject) : nullptr,
                     pBrush != nullptr ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
// An opaque ExtTextOut with no text fills the rectangle with the background colour. As a side
// effect, the DC's background colour stays set to clr afterwards.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, clr);
}
void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft,
               clrBottomRight);
}
// The top and left strips, in clrTopLeft, stop one pixel short of the far corner. The right and
// bottom strips, in clrBottomRight, are given extents of -1 measured back from x+cx and y+cy.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}
CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    SIZE s{};
    GetTextExtentPoint32(m_hDC, lpszString, nCount, &s);
    return CSize(s);
}

// ---- window DCs ----
CPaintDC::CPaintDC(CWnd* pWnd)
{
    m_hWnd = pWnd != nullptr ? pWnd->m_hWnd : nullptr;
    QWidget* w = WidgetFromHwnd(m_hWnd);
    WindowCore* core = WindowCore::FromWidget(w);
    QPaintEvent* pe = nullptr;
    // A real paint DC is possible only while this window is handling a Qt paint event and no
    // painter is already active on its widget.
    if (core != nullptr && core->m_pCurrentEvent != nullptr && core->m_pCurrentEvent->type() == QEvent::Paint) {
        pe = static_cast<QPaintEvent*>(core->m_pCurrentEvent);
    }
    if (pe != nullptr && !w->paintingActive()) {
        m_hDC = BeginPaintDc(w, pe->rect());
        m_ps.rcPaint = RECT{pe->rect().left(), pe->rect().top(), pe->rect().left() + pe->rect().width(),
                            pe->rect().top() + pe->rect().height()};
    } else {
        // Outside a paint event nothing reaches the screen; draw into a scratch image.
        m_hDC = NewScratchDc(w);
        // The paint rectangle then covers the whole widget, or is empty when there is no widget.
        m_ps.rcPaint = RECT{0, 0, w != nullptr ? w->width() : 0, w != nullptr ? w->height() : 0};
    }
    m_hAttribDC = m_hDC;
    m_bOwnsDC = true;
    m_ps.hdc = m_hDC;
    m_ps.fErase = TRUE;
    if (pWnd != nullptr && m_hWnd != nullptr) {
        // A zero result from WM_ERASEBKGND means the background was not erased, so fErase tells
        // the paint code it still has to do that.
        m_ps.fErase = pWnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0) == 0 ? TRUE : FALSE;
    }
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* pWnd)
{
    m_hWnd = pWnd != nullptr ? pWnd->m_hWnd : nullptr;
    // Client DCs always draw into a scratch image, like a paint DC outside a paint event.
    m_hDC = m_hAttribDC = NewScratchDc(WidgetFromHwnd(m_hWnd));
    m_bOwnsDC = true;
}

CClientDC::~CClientDC() = default;

// ---- window-related GDI on CWnd ----
int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL)
{
    QWidget* w = WidgetFromHwnd(hWnd);
    WindowCore* core = WindowCore::FromWidget(w);
    if (w == nullptr) return 0;
    GdiObj* rgn = LookupGdi(hRgn, GdiKind::Region);
    // The window owns the region from now on; the previous one is released.
    if (core != nullptr) {
        if (GdiObj* old = LookupGdi(core->m_hRgn, GdiKind::Region); old != nullptr && old != rgn) {
            old->systemOwned = false;
            ::DeleteObject(ToHandle(old));
        }
        core->m_hRgn = rgn != nullptr ? static_cast<HRGN>(ToHandle(rgn)) : nullptr;
    }
    // The systemOwned flag marks the region as held by the window. It is cleared above before the
    // old region is handed to DeleteObject.
    if (rgn != nullptr) rgn->systemOwned = true;
    SetWindowRegion(w, rgn);
    return 1;
}

int CWnd::SetWindowRgn(HRGN hRgn, BOOL bRedraw) { return ::SetWindowRgn(m_hWnd, hRgn, bRedraw); }

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    // The font is applied by whatever handles WM_SETFONT. GetFont reads the WindowCore's m_hFont
    // field.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const
{
    WindowCore* core = WindowCore::FromHwnd(m_hWnd);
    return core != nullptr && core->m_hFont != nullptr ? CFont::FromHandle(core->m_hFont) : nullptr;
}

CDC* CWnd::GetDC()
{
    // Each call allocates a new CDC that borrows the window DC. It has to be returned through
    // ReleaseDC, which frees both.
    auto* dc = new CDC();
    dc->Attach(::GetDC(m_hWnd));
    return dc;
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (pDC == nullptr) return 0;
    // Detaching first keeps the handle alive while the wrapper is deleted, so ::ReleaseDC gets it.
    HDC h = pDC->Detach();
    delete pDC;
    return ::ReleaseDC(m_hWnd, h);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    QWidget* w = GetWidget();
    if (w == nullptr) return FALSE;
    // A region takes precedence over a rectangle, and neither means the whole widget. Flags
    // without one of these invalidation bits schedule nothing.
    if (flags & (RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_INTERNALPAINT)) {
        if (prgnUpdate != nullptr) {
            if (GdiObj* r = LookupGdi(prgnUpdate->m_hObject, GdiKind::Region)) w->update(r->region);
        } else if (lpRectUpdate != nullptr) {
            w->update(QRect(lpRectUpdate->left, lpRectUpdate->top, lpRectUpdate->right - lpRectUpdate->left,
                            lpRectUpdate->bottom - lpRectUpdate->top));
        } else {
            w->update();
        }
    }
    // A synchronous repaint is done only for a visible widget.
    if ((flags & RDW_UPDATENOW) && w->isVisible()) {
        w->repaint();
    }
    return TRUE;
}
