// A picture file in a window: the thumbnail tiles and the print page show their pictures in it.

#include "WndImg.h"

#include "CommonFunc.h"
#include "MemDCEx.h"
#include "Setting.h"
#include "win/files.h"

// Left click, double click and right click each post their own notification before the default
// handling runs. Painting fills the whole window itself, so background erasing is turned off.
BEGIN_MESSAGE_MAP(CWndImg, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CWndImg::CWndImg()
{
    // The system icon title font is the base, and only its height and character set are changed.
    // The caption therefore keeps the user's face name.
    LOGFONT lf{};
    SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
    lf.lfHeight = 12;
    lf.lfCharSet = 0;
    m_font.CreateFontIndirect(&lf);
}

CWndImg::~CWndImg()
{
    // The window is destroyed only if one was created, so an object that never got a window can
    // also be deleted.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

BOOL CWndImg::SetImage(LPCTSTR lpszPath)
{
    // A null or missing path returns FALSE and leaves the current picture and path as they were.
    if (lpszPath == nullptr || GetFileAttributesW(lpszPath) == INVALID_FILE_ATTRIBUTES) return FALSE;
    m_strImage = lpszPath;
    // The previous bitmap is released before the new one is attached. If loading fails, the path
    // is still kept, but nothing is drawn because painting needs both the path and the bitmap.
    m_picture.DeleteObject();
    m_picture.Attach(LoadBmpFile(lpszPath));
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
    return TRUE;
}

void CWndImg::ClearImage()
{
    m_strImage.Empty();
    m_picture.DeleteObject();
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Returning TRUE skips the erase. OnPaint fills the whole client area in black first, so no stale
// background shows through.
BOOL CWndImg::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndImg::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    // A window with no area draws nothing.
    if (rc.IsRectEmpty()) return;
    CMemDCEx dc(&paint, &rc);
    dc.FillSolidRect(&rc, RGB(0, 0, 0));
    if (!m_strImage.IsEmpty()) {
        if (HBITMAP picture = m_picture) {
            const BITMAP info = GetBitmapInfo(picture);
            // The four offsets crop the bitmap's edges before it is stretched. For example, a
            // bitmap 640 wide with left and right offsets of 8 copies 624 columns starting at x 8
            // onto the full client width.
            const int left = CSetting::GetWndOffest(0), right = CSetting::GetWndOffest(1);
            const int top = CSetting::GetWndOffest(2), bottom = CSetting::GetWndOffest(3);
            CDC src;
            src.CreateCompatibleDC(&dc);
            HGDIOBJ old = src.SelectObject(picture);
            dc.SetStretchBltMode(COLORONCOLOR);
            dc.StretchBlt(0, 0, rc.Width(), rc.Height(), &src, left, top, info.bmWidth - right - left,
                          info.bmHeight - bottom - top, SRCCOPY);
            // The original bitmap goes back into the source DC before it is destroyed, so
            // m_picture is not left selected.
            src.SelectObject(old);
        }
    }
    if (!m_strText.IsEmpty()) {
        HGDIOBJ oldFont = dc.SelectObject(static_cast<HGDIOBJ>(m_font.m_hObject));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        CRect box = rc;
        // The caption is one centred line drawn over the picture, and DT_NOPREFIX shows an
        // ampersand as it is.
        dc.DrawText(m_strText, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        dc.SelectObject(oldFont);
    }
}

void CWndImg::Post(const Notify& n)
{
    // The tile index goes in wParam so that one receiver can tell the tiles apart. Nothing is
    // posted when no target window is set, and because PostMessage returns at once, the receiver
    // runs after this handler.
    if (n.hWnd != nullptr) ::PostMessage(n.hWnd, n.nMsg, static_cast<WPARAM>(m_nIndex), 0);
}

void CWndImg::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    Post(m_dblClk);
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CWndImg::OnLButtonDown(UINT nFlags, CPoint point)
{
    Post(m_click);
    CWnd::OnLButtonDown(nFlags, point);
}

void CWndImg::OnRButtonDown(UINT nFlags, CPoint point)
{
    Post(m_rClick);
    CWnd::OnRButtonDown(nFlags, point);
}
