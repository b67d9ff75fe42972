#pragma once
// Small shared drawing and layout functions: fills, gradients, lines, rounded window shapes, placing
// controls and filling combo boxes. They keep no state.

#include <win/afxwin.h>
#include <win/ui/CommCtrl.h>

void FillRectColor(HDC hDC, const RECT& rect, COLORREF color);
// One-pixel solid line; the end point itself is not drawn.
void DrawLine(HDC hDC, POINT from, POINT to, COLORREF color);
// Vertical gradient; nothing for a null DC or an empty rectangle.
void GradientFillRect(HDC hDC, const RECT& rect, COLORREF top, COLORREF bottom);
// Window region = round rectangle over the client area with 6 x 6 corners.
void SetRoundRegion(CWnd* pWnd);
// Moves the window to x, y (parent client coordinates for a child), keeping its window size.
void MoveWndTo(int x, int y, CWnd* pWnd);
// One row of windows centred in the parent's client width, bottoms nMargin above the client bottom.
// Left where they are when the row does not fit.
void ArrangeBottomRow(CWnd* const* ppWnds, int nCount, CWnd* pParent, int nMargin);
// ArrangeBottomRow with a margin of 12.
void ArrangeBottomButtons(CWnd* pParent, int nCount, ...);

// Combo-box helpers: any window that answers the CB_ messages (a CComboBox).
int ComboInsertItem(CWnd* pCombo, int nIndex, LPCTSTR lpszText, DWORD_PTR dwData);
int ComboAddItem(CWnd* pCombo, LPCTSTR lpszText, DWORD_PTR dwData);
// Index of the first item with that data (selected when bSelect), -1 when none.
int ComboFindData(CWnd* pCombo, DWORD_PTR dwData, BOOL bSelect);
