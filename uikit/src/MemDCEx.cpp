// Memory DC for flicker-free painting.

#include "MemDCEx.h"

namespace {
// GetDeviceCaps index and answer that tell a printer DC.
constexpr int kTechnology = 2;
constexpr int kRasPrinter = 2;
}  // namespace

// For screen DCs, drawing goes to an off-screen bitmap that covers pRect, or the clip box when
// pRect is null or empty, and the destructor copies it back. Printer DCs are drawn on directly.
CMemDCEx::CMemDCEx(CDC* pDC, const RECT* pRect, BOOL bCopyIn) : m_pDC(pDC)
{
    if (pDC == nullptr) {
        return;
    }
    m_bMemDC = pDC->GetDeviceCaps(kTechnology) != kRasPrinter ? TRUE : FALSE;
    if (!m_bMemDC) {
        // A printer DC lends its own handles, so all drawing lands on the target at once.
        m_hDC = pDC->m_hDC;
        m_hAttribDC = pDC->m_hAttribDC;
        return;
    }
    if (pRect == nullptr || pRect->right <= pRect->left || pRect->bottom <= pRect->top) {
        pDC->GetClipBox(&m_rect);
    } else {
        m_rect = *pRect;
    }
    CreateCompatibleDC(pDC);
    m_bitmap.CreateCompatibleBitmap(pDC, m_rect.Width(), m_rect.Height());
    m_pOldBitmap = SelectObject(&m_bitmap);
    // The window origin makes the bitmap accept the target's coordinates. With a rect starting at
    // (100,50), point (100,50) lands on bitmap pixel (0,0).
    SetWindowOrg(m_rect.left, m_rect.top);
    if (bCopyIn) {
        // Copying the current screen in means areas the caller leaves unpainted keep their look
        // when the bitmap is copied back.
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), pDC, m_rect.left, m_rect.top, SRCCOPY);
    }
}

CMemDCEx::~CMemDCEx()
{
    if (m_pDC == nullptr) {
        return;
    }
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
        // The original bitmap is selected back so that m_bitmap is no longer held by the DC when
        // both are released.
        SelectObject(m_pOldBitmap);
    } else {
        // The handles belong to the printer DC.
        m_hDC = nullptr;
        m_hAttribDC = nullptr;
    }
}
