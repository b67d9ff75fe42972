// Shared drawing and layout functions.

#include "DrawFuncs.h"

#include <cstdarg>
#include <vector>

// Each helper here creates its GDI object, uses it and deletes it within the same call.
void FillRectColor(HDC hDC, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hDC, &rect, brush);
    DeleteObject(brush);
}

void DrawLine(HDC hDC, POINT from, POINT to, COLORREF color)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    // The pen is selected out again before it is deleted.
    HGDIOBJ old = SelectObject(hDC, pen);
    MoveToEx(hDC, from.x, from.y, nullptr);
    LineTo(hDC, to.x, to.y);
    SelectObject(hDC, old);
    DeleteObject(pen);
}

void GradientFillRect(HDC hDC, const RECT& rect, COLORREF top, COLORREF bottom)
{
    if (hDC == nullptr || rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    // TRIVERTEX channels are 16 bits, so each 8-bit value is shifted up; for example, 255 becomes
    // 0xFF00. The top colour sits at the top-left and the bottom colour at the bottom-right,
    // filled vertically.
    TRIVERTEX v[2] = {
        {rect.left, rect.top, static_cast<COLOR16>(GetRValue(top) << 8), static_cast<COLOR16>(GetGValue(top) << 8),
         static_cast<COLOR16>(GetBValue(top) << 8), 0},
        {rect.right, rect.bottom, static_cast<COLOR16>(GetRValue(bottom) << 8),
         static_cast<COLOR16>(GetGValue(bottom) << 8), static_cast<COLOR16>(GetBValue(bottom) << 8), 0},
    };
    GRADIENT_RECT g{0, 1};
    GradientFill(hDC, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
}

void SetRoundRegion(CWnd* pWnd)
{
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr) {
        return;
    }
    CRect rc;
    pWnd->GetClientRect(&rc);
    // The window owns the region from here on.
    HRGN rgn = CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, 6, 6);
    pWnd->SetWindowRgn(rgn, TRUE);
}

void MoveWndTo(int x, int y, CWnd* pWnd)
{
    // Keeps the window's size and changes only its position, in the parent's client coordinates
    // for a child.
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr) {
        return;
    }
    CRect rc;
    pWnd->GetWindowRect(&rc);
    pWnd->MoveWindow(x, y, rc.Width(), rc.Height(), TRUE);
}

void ArrangeBottomRow(CWnd* const* ppWnds, int nCount, CWnd* pParent, int nMargin)
{
    if (ppWnds == nullptr || nCount <= 0 || pParent == nullptr || pParent->GetSafeHwnd() == nullptr) {
        return;
    }
    // The gap is 15 pixels for three windows, 30 for two and 5 for any other count.
    const int gap = nCount == 3 ? 15 : (nCount == 2 ? 30 : 5);
    // Each window keeps its whole window size (frame included), so a framed control is neither
    // shrunk nor misplaced by the move.
    std::vector<CSize> sizes(static_cast<size_t>(nCount));
    int total = 0;
    for (int i = 0; i < nCount; ++i) {
        CRect rc;
        // A null or windowless entry counts as 0 x 0 but still takes a gap.
        if (ppWnds[i] != nullptr && ppWnds[i]->GetSafeHwnd() != nullptr) {
            ppWnds[i]->GetWindowRect(&rc);
        }
        sizes[static_cast<size_t>(i)] = CSize(rc.Width(), rc.Height());
        // A gap is added after every window, one more than lie between them. The extra gap is
        // added back to the width below, so the row is centred.
        total += rc.Width() + gap;
    }
    CRect parent;
    pParent->GetClientRect(&parent);
    // Example: a 300-pixel client with two 80-pixel buttons gives a total of 220 and an offset of
    // (300 + 30 - 220) / 2 = 55. The buttons go at x 55 and 165, with 55 pixels free on each side.
    // If the row does not fit, nothing moves.
    const int offset = (parent.right + gap - parent.left - total) / 2;
    if (offset <= 0) {
        return;
    }
    // Bottom edges line up nMargin pixels above the client's bottom.
    const int bottom = parent.bottom - nMargin;
    int x = parent.left + offset;
    for (int i = 0; i < nCount; ++i) {
        const CSize& s = sizes[static_cast<size_t>(i)];
        if (ppWnds[i] != nullptr && ppWnds[i]->GetSafeHwnd() != nullptr) {
            ppWnds[i]->MoveWindow(x, bottom - s.cy, s.cx, s.cy, TRUE);
        }
        x += s.cx + gap;
    }
}

// Exactly nCount CWnd pointers must follow nCount; the margin is fixed at 12 pixels.
void ArrangeBottomButtons(CWnd* pParent, int nCount, ...)
{
    if (nCount <= 0) {
        return;
    }
    std::vector<CWnd*> wnds;
    va_list args;
    va_start(args, nCount);
    for (int i = 0; i < nCount; ++i) {
        wnds.push_back(va_arg(args, CWnd*));
    }
    va_end(args);
    ArrangeBottomRow(wnds.data(), nCount, pParent, 12);
}

int ComboInsertItem(CWnd* pCombo, int nIndex, LPCTSTR lpszText, DWORD_PTR dwData)
{
    if (pCombo == nullptr) {
        return -1;
    }
    // Returns the index that CB_INSERTSTRING reports.
    const int at = static_cast<int>(
        pCombo->SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText)));
    pCombo->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwData));
    return at;
}

int ComboAddItem(CWnd* pCombo, LPCTSTR lpszText, DWORD_PTR dwData)
{
    if (pCombo == nullptr) {
        return -1;
    }
    const int count = static_cast<int>(pCombo->SendMessage(CB_GETCOUNT, 0, 0));
    // Inserting at the current count appends the item at the end.
    return ComboInsertItem(pCombo, count, lpszText, dwData);
}

int ComboFindData(CWnd* pCombo, DWORD_PTR dwData, BOOL bSelect)
{
    if (pCombo == nullptr) {
        return -1;
    }
    const int count = static_cast<int>(pCombo->SendMessage(CB_GETCOUNT, 0, 0));
    // Linear search that returns the first matching item, or -1 when none matches.
    for (int i = 0; i < count; ++i) {
        if (static_cast<DWORD_PTR>(pCombo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == dwData) {
            if (bSelect) {
                pCombo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            }
            return i;
        }
    }
    return -1;
}
