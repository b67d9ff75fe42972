// The frame window: a light face with a grey rounded frame, the inner window one pixel in at the
// left and top and three at the right and bottom.
#include "WndFrame.h"

#include "CommonFunc.h"
#include "MemDCEx.h"

BEGIN_MESSAGE_MAP(CWndFrame, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CWndFrame::~CWndFrame()
{
    if (m_wndInner.GetSafeHwnd() != nullptr) m_wndInner.DestroyWindow();
}

HWND CWndFrame::GetInnerHwnd() const { return GetSafeHwnd() != nullptr ? m_wndInner.GetSafeHwnd() : nullptr; }

int CWndFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_wndInner.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_INNER);
    return 0;
}

void CWndFrame::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_wndInner.GetSafeHwnd() == nullptr || cx <= 0 || cy <= 0) return;
    m_wndInner.MoveWindow(1, 1, cx - 4, cy - 4, TRUE);
    m_wndInner.Invalidate();
    SetWindowRoundRgn(m_hWnd, 5, 5);
}

BOOL CWndFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndFrame::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDCEx mem(&dc, nullptr, FALSE);
    FillSolidRect(mem.m_hDC, rc, RGB(242, 242, 242));
    DrawRoundRectFrame(mem.m_hDC, rc.left, rc.top, rc.right - 1, rc.bottom - 1, 8, 8, RGB(127, 127, 127));
}
