// The line along a page's top edge under the title bar's tabs: dark except under the page's own
// tab, which so looks open towards its page; the other tab gets a light segment with dark ends.
#pragma once

#include "DlgTop.h"
#include "KorvaneDlg.h"
#include "win/afxwin.h"

namespace pagetabs {

// nOpenTab: CDlgTop::IDC_TAB_FILE or IDC_TAB_VIDEO. Nothing without a visible title bar.
inline void DrawTabLine(CDC& dc, CWnd& page, const CRect& rc, int nOpenTab)
{
    auto* main = dynamic_cast<CKorvaneDlg*>(page.GetParent());
    CDlgTop* top = main != nullptr ? main->GetTopBar() : nullptr;
    if (top == nullptr || top->GetSafeHwnd() == nullptr || !top->IsWindowVisible()) return;
    const int other = nOpenTab == CDlgTop::IDC_TAB_FILE ? CDlgTop::IDC_TAB_VIDEO : CDlgTop::IDC_TAB_FILE;
    CRect open, closed;
    top->GetButton(nOpenTab).GetWindowRect(&open);
    top->GetButton(other).GetWindowRect(&closed);
    page.ScreenToClient(&open);
    page.ScreenToClient(&closed);
    const int y = rc.top + 1;
    const COLORREF dark = RGB(127, 127, 127);
    FillSolidRect(dc.m_hDC, RECT{rc.left, y, open.left, y + 1}, dark);
    FillSolidRect(dc.m_hDC, RECT{open.right, y, rc.right, y + 1}, dark);
    FillSolidRect(dc.m_hDC, RECT{closed.left, y, closed.right, y + 1}, RGB(183, 183, 183));
    dc.SetPixel(closed.left, y, dark);
    dc.SetPixel(closed.right - 1, y, dark);
}

}  // namespace pagetabs
