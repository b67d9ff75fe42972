// Dialog and popup bases, the popup title bar and the child that drags its parent.

#include "DialogBase.h"

#include <string>

#include "DrawFuncs.h"
#include "GlobalFont.h"
#include "MemDCEx.h"
#include "PathManager.h"

IMPLEMENT_DYNAMIC(CDialogBase, CDialog)
IMPLEMENT_DYNAMIC(CDlgPopupBase, CDialogBase)
IMPLEMENT_DYNAMIC(CWndChildBase, CWnd)
IMPLEMENT_DYNAMIC(CWndPopoTitle, CWndChildBase)

// ---------------------------------------------------------------------------------------------------
// CDialogBase

BEGIN_MESSAGE_MAP(CDialogBase, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDialogBase::CDialogBase(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

// With a theme, static controls get transparent text in the theme colours over the theme's control
// brush, and the dialog gets that brush too. Read-only edits, which also ask as static, keep the
// base colouring. So does everything when there is no theme.
HBRUSH CDialogBase::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    CPathManager* theme = GetPathManager();
    if (theme != nullptr) {
        const bool readOnlyEdit =
            pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CEdit)) && (pWnd->GetStyle() & ES_READONLY) != 0;
        if (nCtlColor == CTLCOLOR_STATIC && !readOnlyEdit) {
            pDC->SetBkMode(TRANSPARENT);
            pDC->SetTextColor(theme->m_dwRGBDlgPopupBaseCtrlText);
            pDC->SetBkColor(theme->m_dwRGBDlgPopupBaseCtrlBK);
            return theme->GetCtrlBkBrush();
        }
        if (nCtlColor == CTLCOLOR_DLG) {
            return theme->GetCtrlBkBrush();
        }
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

// ---------------------------------------------------------------------------------------------------
// CWndChildBase

BEGIN_MESSAGE_MAP(CWndChildBase, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

// A drag follows the pointer's place on the screen from the message, not the client point: a window
// manager moves the dialog some time after it is asked to, and until then the client points of the
// following moves are still relative to where the dialog was, which would add each step twice.
void CWndChildBase::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A press during a drag does not restart it. Capture keeps the moves coming after the pointer
    // leaves this small window.
    if (!m_bDragging) {
        SetCapture();
        m_bDragging = TRUE;
        m_ptLast = GetMessagePoint();
        // With one monitor, the pointer is clipped to the maximized-window area until the drag
        // ends.
        if (GetSystemMetrics(SM_CMONITORS) <= 1) {
            const RECT area{0, 0, GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
            ClipCursor(&area);
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CWndChildBase::OnMouseMove(UINT nFlags, CPoint point)
{
    // nFlags must be exactly MK_LBUTTON, so a move with Shift, Ctrl or another button also down
    // does not move the parent.
    if (m_bDragging && nFlags == MK_LBUTTON) MoveParentTo(GetMessagePoint());
    CWnd::OnMouseMove(nFlags, point);
}

void CWndChildBase::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        // The last step uses the release point; then the drag ends and this window takes the
        // focus.
        MoveParentTo(GetMessagePoint());
        EndDrag();
        SetFocus();
    }
    CWnd::OnLButtonUp(nFlags, point);
}

void CWndChildBase::OnCaptureChanged(CWnd* pWnd)
{
    // Losing the mouse to another window ends the drag where it is; otherwise the flag would stay
    // set and the next plain mouse move with the button held would jump the parent.
    if (m_bDragging && pWnd != this) {
        // Capture is already gone, so only the flag and the cursor clip are reset here.
        m_bDragging = FALSE;
        ClipCursor(nullptr);
    }
    CWnd::OnCaptureChanged(pWnd);
}

void CWndChildBase::EndDrag()
{
    m_bDragging = FALSE;  // before the release, whose capture-change notice must not see a drag
    ::ReleaseCapture();
    ClipCursor(nullptr);
}

// Moves the parent by the screen distance since the last point. For example, m_ptLast (100, 100)
// and pt (112, 95) move it 12 right and 5 up. For a child parent, the rectangle is first put in
// its own parent's client coordinates.
void CWndChildBase::MoveParentTo(POINT pt)
{
    CWnd* parent = GetParent();
    if (parent == nullptr) {
        return;
    }
    CRect rc;
    parent->GetWindowRect(&rc);
    rc.OffsetRect(pt.x - m_ptLast.x, pt.y - m_ptLast.y);
    if ((parent->GetStyle() & WS_CHILD) != 0) {
        if (CWnd* grand = parent->GetParent()) {
            grand->ScreenToClient(&rc);
        }
    }
    parent->MoveWindow(&rc, TRUE);
    // The new point is the base for the next step, so each message adds only its own change.
    m_ptLast = pt;
}

// ---------------------------------------------------------------------------------------------------
// CWndPopoTitle

BEGIN_MESSAGE_MAP(CWndPopoTitle, CWndChildBase)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_BN_CLICKED(CWndPopoTitle::IDC_BTN_CLOSE, &CWndPopoTitle::OnBtnClose)
END_MESSAGE_MAP()

int CWndPopoTitle::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWndChildBase::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    // The button starts at zero size until SetImages sizes it. Its clicks come back as
    // IDC_BTN_CLOSE through the message map.
    if (!m_btnClose.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                           IDC_BTN_CLOSE)) {
        return -1;
    }
    const CString dir = GetStyleDir();
    // The exit image is the normal face and the over image the pressed face; hover falls back to
    // pressed and disabled to normal.
    m_btnClose.SetImages(dir + L"dlg_btn_exit.jpg", dir + L"dlg_btn_exit_over.jpg", nullptr, nullptr);
    CRect rc;
    m_btnClose.GetClientRect(&rc);
    if (rc.IsRectEmpty()) {
        // Without its images the button would have no size at all: keep a close button to click.
        m_btnClose.MoveWindow(0, 0, 20, 20, TRUE);
        // The character is a multiplication sign, drawn over the flat face.
        m_btnClose.SetText(L"\u00D7");
    }
    return 0;
}

void CWndPopoTitle::OnSize(UINT nType, int cx, int cy)
{
    if (m_btnClose.GetSafeHwnd() != nullptr) {
        CRect bar;
        GetClientRect(&bar);
        CRect button;
        m_btnClose.GetClientRect(&button);
        // Keeps the button 5 pixels from the right edge and 4 from the top. For example, a
        // 300-wide bar and a 20-wide button put it at x 275.
        MoveWndTo(bar.Width() - button.Width() - 5, 4, &m_btnClose);
    }
    const CPathManager* theme = GetPathManager();
    if (theme != nullptr && !theme->IsFlatDesign()) {
        CRect rc;
        GetWindowRect(&rc);
        // Only the two upper corners are rounded: the lower ones lie below the bar.
        SetWindowRgn(CreateRoundRectRgn(0, 0, rc.Width() + 1, rc.Height() + 6, 6, 6), TRUE);
    }
    CWndChildBase::OnSize(nType, cx, cy);
}

BOOL CWndPopoTitle::OnEraseBkgnd(CDC*) { return TRUE; }

void CWndPopoTitle::OnPaint()
{
    // Paints into a memory bitmap and copies it at once. OnEraseBkgnd returns TRUE, so no separate
    // erase shows through.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) {
        return;
    }
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
    CBitmap* pOld = mem.SelectObject(&bmp);
    CPathManager* theme = GetPathManager();
    if (theme != nullptr) {
        theme->DrawTitleGradient(mem.m_hDC, rc);
    }
    CString caption;
    if (CWnd* parent = GetParent()) {
        // The caption is the parent's window text, which is why SetTitle on the parent repaints
        // this bar.
        parent->GetWindowText(caption);
    }
    if (!caption.IsEmpty()) {
        HGDIOBJ oldFont = mem.SelectObject(static_cast<HGDIOBJ>(CGlobalFont::Normal()));
        mem.SetTextColor(theme != nullptr ? theme->GetTitleTextColor() : RGB(60, 60, 60));
        mem.SetBkMode(TRANSPARENT);
        // The text box runs from 10 pixels in to 100 pixels short of the right edge, 22 pixels
        // high, leaving room for the close button.
        CRect text(rc.left + 10, rc.top + 4, rc.right - 100, rc.top + 26);
        mem.DrawText(caption, &text, DT_SINGLELINE | DT_VCENTER);
        mem.SelectObject(oldFont);
    }
    dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(pOld);
}

void CWndPopoTitle::OnDestroy()
{
    CWndChildBase::OnDestroy();
    if (m_btnClose.GetSafeHwnd() != nullptr) {
        m_btnClose.DestroyWindow();
    }
}

void CWndPopoTitle::OnBtnClose()
{
    if (CWnd* parent = GetParent()) {
        // The parent is asked to close with WM_CLOSE, so its own close handling runs.
        parent->SendMessage(WM_CLOSE);
    }
}

// ---------------------------------------------------------------------------------------------------
// CDlgPopupBase

BEGIN_MESSAGE_MAP(CDlgPopupBase, CDialogBase)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_NCHITTEST()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CDlgPopupBase::CDlgPopupBase(UINT nIDTemplate, CWnd* pParent) : CDialogBase(nIDTemplate, pParent) {}

// The title bar is also freed in OnDestroy; both paths go through SafeDeleteWnd.
CDlgPopupBase::~CDlgPopupBase() { SafeDeleteWnd(m_pTitle); }

void CDlgPopupBase::SetTitle(LPCTSTR lpszTitle)
{
    SetWindowText(lpszTitle != nullptr ? lpszTitle : L"");
    // Only the title bar is repainted, since it reads the caption from this window while painting.
    if (m_pTitle != nullptr && m_pTitle->GetSafeHwnd() != nullptr) {
        m_pTitle->Invalidate(FALSE);
    }
}

BOOL CDlgPopupBase::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    // The shadow is attached once the dialog's window exists.
    m_shadow.Create(m_hWnd);
    return TRUE;
}

int CDlgPopupBase::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDialogBase::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    CRect rc;
    GetClientRect(&rc);
    // The bar spans the client width less 1 pixel each side and is m_nTitleHeight high. If it
    // cannot be created, the dialog goes on without one, and later uses check for null.
    if (m_pTitle == nullptr) {
        m_pTitle = new CWndPopoTitle();
        if (!m_pTitle->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE,
                              CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.top + 1 + m_nTitleHeight), this,
                              IDC_TITLE_BAR)) {
            delete m_pTitle;
            m_pTitle = nullptr;
        } else {
            m_pTitle->m_nHeight = m_nTitleHeight;
        }
    }
    // Derived dialogs add their controls here, after the title bar exists. The hook's result is
    // ignored, and creation succeeds from here on.
    OnCreateContent(lpCreateStruct);
    return 0;
}

int CDlgPopupBase::OnCreateContent(LPCREATESTRUCT) { return 0; }

void CDlgPopupBase::OnDrawContent(HDC) {}

void CDlgPopupBase::OnSizeContent(UINT, int, int) {}

void CDlgPopupBase::MoveCtrlTo(int x, int y, CWnd* pWnd) { MoveWndTo(x, y, pWnd); }

void CDlgPopupBase::OnSize(UINT nType, int cx, int cy)
{
    CDialogBase::OnSize(nType, cx, cy);
    if (m_pTitle != nullptr && m_pTitle->GetSafeHwnd() != nullptr) {
        // Keeps the bar 1 pixel in from the left, top and right edges at its stored height.
        m_pTitle->MoveWindow(1, 1, cx - 2, m_pTitle->m_nHeight, TRUE);
    }
    OnSizeContent(nType, cx, cy);
    const CPathManager* theme = GetPathManager();
    if (theme != nullptr && !theme->IsFlatDesign()) {
        // The round region depends on the client size, so it is rebuilt on every resize.
        SetRoundRegion(this);
    }
    Invalidate(TRUE);
}

BOOL CDlgPopupBase::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPopupBase::OnPaint()
{
    CPaintDC dc(this);
    // The theme background is drawn first, then the derived dialog's content on top, both through
    // CMemDCEx.
    CMemDCEx mem(&dc, nullptr, FALSE);
    CRect rc;
    GetClientRect(&rc);
    if (CPathManager* theme = GetPathManager()) {
        theme->DrawDlgBackground(mem.m_hDC, rc);
    }
    OnDrawContent(mem.m_hDC);
}

void CDlgPopupBase::OnDestroy()
{
    CDialogBase::OnDestroy();
    SafeDeleteWnd(m_pTitle);
}

LRESULT CDlgPopupBase::OnNcHitTest(CPoint point)
{
    // Turning client hits into caption hits lets the user drag the dialog by any empty part of its
    // client area; child controls answer their own hit tests.
    const LRESULT hit = CDialogBase::OnNcHitTest(point);
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CDlgPopupBase::OnGetMinMaxInfo(MINMAXINFO* lpMMI) { CDialogBase::OnGetMinMaxInfo(lpMMI); }
