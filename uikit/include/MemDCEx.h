#pragma once
// Memory DC for flicker-free painting: drawing goes to a bitmap that covers a rectangle of the target
// DC in the target's own coordinates and is copied to the target when the object goes out of scope.
// On a printer DC it draws straight onto the target.

#include <win/afxwin.h>

class CMemDCEx : public CDC {
public:
    // An empty rectangle covers the target's clip box. bCopyIn starts from the target's pixels.
    CMemDCEx(CDC* pDC, const RECT* pRect = nullptr, BOOL bCopyIn = FALSE);
    ~CMemDCEx() override;
    CMemDCEx(const CMemDCEx&) = delete;
    CMemDCEx& operator=(const CMemDCEx&) = delete;

    CMemDCEx* operator->() { return this; }
    operator CMemDCEx*() { return this; }
    const CRect& GetRect() const { return m_rect; }

private:
    CBitmap m_bitmap;
    CBitmap* m_pOldBitmap = nullptr;
    CDC* m_pDC = nullptr;
    CRect m_rect;
    BOOL m_bMemDC = FALSE;
};
