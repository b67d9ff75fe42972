// The Video page: layout of the grid, map frame, picker and curves; the picker's contents.

#include "DlgPanelVideo.h"

#include "CommonFunc.h"
#include "PageTabLine.h"
#include "KorvaneApp.h"
#include "KorvaneDlg.h"
#include "Setting.h"
#include "WindowMessages.h"

// The Video page's dialog hosts a video grid, a map frame, a curve panel and a vertical picker
// with a toggle button. What is visible follows the CSetting flags together with m_bFullScreen and
// m_bShowPicker. RecalcLayout turns that state into rectangles, and the m_rcPicker it computes is
// reused by ShowPicker and OnPaint. FillPicker turns the groups in m_pGroups into picker cells,
// and the picker reloads its items through a posted WM_PICKER_REFRESH. PreTranslateMessage handles
// Esc and passes keys not aimed at an edit box on to the main window.
BEGIN_MESSAGE_MAP(CDlgPanelVideo, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_PICKER_BTN, &CDlgPanelVideo::OnPickerButton)
    ON_MESSAGE(WM_PICKER_REFRESH, &CDlgPanelVideo::OnPickerRefresh)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDlgPanelVideo::RegisterTemplate()
{
    // Registers the template only once per process.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD;
    t.dwStyle = WS_CHILD | DS_SETFONT;
    t.cx = 187;
    t.cy = 94;
    RegisterDialogTemplate(t);
}

CDlgPanelVideo::CDlgPanelVideo(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterTemplate();
    // The picker's shown state is read before the children are created, so the picker's visibility
    // and the button images start out matching it.
    m_bShowPicker = CSetting::GetInstance()->GetShowPicker() != 0;
}

CDlgPanelVideo::~CDlgPanelVideo()
{
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

BOOL CDlgPanelVideo::OnInitDialog()
{
    CDialog::OnInitDialog();
    CreateChildren();
    InitPicker();
    CSetting* s = CSetting::GetInstance();
    // Children are created visible and are hidden here according to the settings.
    if (!s->GetShowCurve()) m_curve.ShowWindow(SW_HIDE);
    if (!s->GetShowMap()) m_frame.ShowWindow(SW_HIDE);
    // The hide-picker setting removes both the picker and its toggle button, whatever
    // m_bShowPicker says.
    if (s->GetHidePicker()) {
        m_picker.ShowWindow(SW_HIDE);
        m_btnPicker.ShowWindow(SW_HIDE);
    }
    return TRUE;
}

void CDlgPanelVideo::CreateChildren()
{
    m_video.CreateGrid(this);
    m_video.ShowWindow(SW_SHOW);
    m_frame.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, IDC_FRAME);
    m_curve.Create(CDlgCurve::IDD, this);
    m_curve.ShowWindow(SW_SHOW);
    m_picker.SetVertical(TRUE);
    // The picker starts visible only when m_bShowPicker is set.
    m_picker.Create(nullptr, L"", WS_CHILD | (m_bShowPicker ? WS_VISIBLE : 0), CRect(0, 0, 10, 10), this, IDC_PICKER);
    m_picker.SetSliderCursor(164);
    // The picker's play notices go straight to the main window as WM_PICKER_PLAY; without a main
    // window, no target is set.
    if (CWnd* main = AfxGetMainWnd()) m_picker.SetNotify(main->GetSafeHwnd(), WM_PICKER_PLAY);
    // Selecting a cell asks the main window to preview that group; nothing happens when the main
    // window is not a CKorvaneDlg.
    m_picker.SetSelectHandler([](int nGroup) {
        if (auto* main = dynamic_cast<CKorvaneDlg*>(AfxGetMainWnd())) main->ShowPreviewOf(nGroup);
    });
    // The button is 9 x 8, the size RecalcLayout keeps for it.
    m_btnPicker.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 9, 8), this, IDC_PICKER_BTN);
    SetPickerButtonImages();
}

void CDlgPanelVideo::SetPickerButtonImages()
{
    const CString dir = CSetting::GetInstance()->GetThemePath() + L"picker/";
    // Left-pointing images are used while the picker is shown and right-pointing ones while it is
    // hidden.
    if (m_bShowPicker) {
        m_btnPicker.SetImages(dir + L"btn_show_picker_left.jpg", dir + L"btn_show_picker_left_sel.jpg");
    } else {
        m_btnPicker.SetImages(dir + L"btn_show_picker_right.jpg", dir + L"btn_show_picker_right_sel.jpg");
    }
}

// ---- picker ----

void CDlgPanelVideo::InitPicker()
{
    const CString image = CSetting::GetInstance()->GetThemePath() + L"video_bk_small_ex.jpg";
    // Thirty placeholder cells captioned 1 to 30, all with the same background image.
    for (int i = 1; i <= 30; ++i) {
        _tagPickerItem item;
        item.strImage = image;
        item.strText.Format(L"%d", i);
        m_picker.AddItem(&item);
    }
    m_picker.LoadItems();
}

void CDlgPanelVideo::FillPicker()
{
    // Nothing is done until a group list has been set.
    if (m_pGroups == nullptr) return;
    // An empty list empties the picker: its cells would name thumbnails the grid has deleted.
    const int n = std::min(static_cast<int>(m_pGroups->size()), static_cast<int>(kMaxPickerItems));
    // At most kMaxPickerItems cells are made; groups beyond that are left out.
    m_picker.ResetItems(n);
    for (int i = 0; i < n; ++i) {
        const _tagRecGroupEx& g = (*m_pGroups)[static_cast<size_t>(i)];
        _tagPickerItem item;
        wchar_t path[520] = {};
        MultiToWide(g.szPicPath, path, 520);
        item.strImage = path;
        // The caption is the group's start time as hh:mm:ss; for example, 9:05:03 becomes
        // "09:05:03".
        item.strText.Format(L"%02d:%02d:%02d", g.group.stStart.wHour, g.group.stStart.wMinute, g.group.stStart.wSecond);
        // nData keeps the group's index in m_pGroups.
        item.nData = i;
        item.nData2 = 0;
        m_picker.AddItem(&item);
    }
    // Posted, so the picker reloads after this call returns, the same way RefreshPicker does.
    PostMessage(WM_PICKER_REFRESH);
}

void CDlgPanelVideo::PutAtRest()
{
    m_video.PutAtRest();
    m_curve.ClearRecording();
}

void CDlgPanelVideo::RefreshPicker() { PostMessage(WM_PICKER_REFRESH); }

LRESULT CDlgPanelVideo::OnPickerRefresh(WPARAM, LPARAM)
{
    m_picker.LoadItems();
    Invalidate();
    return 0;
}

void CDlgPanelVideo::ShowPicker(BOOL bShow)
{
    // Nothing happens if the state is unchanged or the window does not exist yet. Both sides are
    // compared as booleans, so any nonzero value equals TRUE.
    if ((bShow != FALSE) == (m_bShowPicker != FALSE) || GetSafeHwnd() == nullptr) return;
    m_bShowPicker = bShow;
    // The choice is persisted in the settings.
    CSetting::GetInstance()->SetShowPicker(bShow ? 1 : 0);
    SetPickerButtonImages();
    m_picker.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    // Without the map, the grid's width depends on the picker, so the whole layout is recomputed.
    if (!CSetting::GetInstance()->GetShowMap()) {
        RecalcLayout();
        return;
    }
    // With the map only the map frame moves.
    CRect rc;
    m_frame.GetWindowRect(&rc);
    ScreenToClient(&rc);
    // With the map, the grid keeps its width and only the frame's left edge moves. It goes 5
    // pixels past the picker column when shown, or 12 pixels into the column when hidden, the same
    // edges RecalcLayout gives.
    rc.left = bShow ? m_rcPicker.right + 5 : m_rcPicker.left + 12;
    m_frame.MoveWindow(&rc);
    // Repaints the column so that OnPaint fills or stops filling its background.
    InvalidateRect(&m_rcPicker);
}

void CDlgPanelVideo::OnPickerButton() { ShowPicker(!m_bShowPicker); }

// ---- full screen and settings ----

void CDlgPanelVideo::SetFullScreen(BOOL bFullScreen)
{
    m_video.SetFullScreen(bFullScreen);
    CSetting* s = CSetting::GetInstance();
    const int show = bFullScreen ? SW_HIDE : SW_SHOW;
    // Only parts that the settings allow are shown again; the picker returns only if the user had
    // it shown.
    if (s->GetShowMap()) m_frame.ShowWindow(show);
    if (!s->GetHidePicker()) {
        if (m_bShowPicker) m_picker.ShowWindow(show);
        m_btnPicker.ShowWindow(show);
    }
    if (s->GetShowCurve()) m_curve.ShowWindow(show);
    // The flag is set before RecalcLayout, which gives the whole client area to the grid in full
    // screen.
    m_bFullScreen = bFullScreen;
    RecalcLayout();
}

void CDlgPanelVideo::ExitFullScreen()
{
    // Outside full screen, Esc does nothing here.
    if (!m_bFullScreen) return;
    SetFullScreen(FALSE);
    // Then the main window's own Esc handling leaves its full-screen state and lays out.
    if (auto* main = dynamic_cast<IKorvaneMainWindow*>(AfxGetMainWnd())) main->OnEscape();
}

void CDlgPanelVideo::RefreshMapFrame(BOOL bShowMap)
{
    // In full screen the grid is alone; leaving it shows the frame as the setting says.
    m_frame.ShowWindow(bShowMap && !m_bFullScreen ? SW_SHOW : SW_HIDE);
    // Relayout gives the map frame's space to, or takes it from, the other children.
    RecalcLayout();
}

void CDlgPanelVideo::ApplyViewSettings()
{
    CSetting* s = CSetting::GetInstance();
    if (m_bFullScreen) {
        // Only the control bar follows its setting here; the grid lays it out.
        m_video.SetFullScreen(TRUE);
        return;
    }
    // Returns early when the page is visible and the frame and curve already match their settings.
    // A hidden page is always updated.
    if (IsWindowVisible() && (m_frame.IsWindowVisible() != FALSE) == (s->GetShowMap() != 0) &&
        (m_curve.IsWindowVisible() != FALSE) == (s->GetShowCurve() != 0)) {
        return;
    }
    m_frame.ShowWindow(s->GetShowMap() ? SW_SHOW : SW_HIDE);
    m_curve.ShowWindow(s->GetShowCurve() ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

BOOL CDlgPanelVideo::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // Esc is consumed even outside full screen.
        if (pMsg->wParam == VK_ESCAPE) {
            ExitFullScreen();
            return TRUE;
        }
        // Text boxes keep their keys; every other key goes to the main window's key handling.
        CWnd* target = CWnd::FromHandle(pMsg->hwnd);
        // If there is no main window, the key falls through to the normal dialog handling.
        if (target == nullptr || dynamic_cast<CEdit*>(target) == nullptr) {
            if (CWnd* main = AfxGetMainWnd()) {
                // Posted with its original wParam and lParam; returning TRUE keeps the dialog from
                // also handling it.
                main->PostMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
                return TRUE;
            }
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// ---- layout and painting ----

void CDlgPanelVideo::RecalcLayout()
{
    // Nothing is laid out before the grid exists.
    if (m_video.GetSafeHwnd() == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    if (m_bFullScreen) {
        m_video.MoveWindow(&rc);
        return;
    }
    CSetting* s = CSetting::GetInstance();
    const int left5 = rc.left + 5, top5 = rc.top + 5, right5 = rc.right - 5, bottom5 = rc.bottom - 5;
    // The curve takes 30% of the inner height. For example, a client 600 tall gives an inner
    // height of 590 and c=177, with the curve 173 tall and a 4-pixel gap above it.
    const int c = s->GetShowCurve() ? static_cast<int>((bottom5 - top5) * 0.3) : 0;
    m_curve.MoveWindow(left5, bottom5 - c + 4, right5 - left5, c - 4);
    // The picker column is 120 wide unless the setting hides the picker.
    const int p = s->GetHidePicker() ? 0 : 120;
    const int W = right5 - left5;
    int v = 0;
    if (s->GetShowMap()) {
        // With the map, the grid gets 60% of the width; for example, W=1000 gives v=600 and a
        // picker column from 600 to 720.
        v = static_cast<int>(W * 0.6);
    } else {
        m_frame.ShowWindow(SW_HIDE);
        // Without the map, the grid fills the width, less the picker column while the picker is
        // shown; for example, W=1000 gives 880.
        v = m_bShowPicker ? right5 - p - left5 : W;
    }
    m_rcPicker.SetRect(left5 + v, top5, left5 + v + p, bottom5 - c);
    // The picker sits 20 pixels inside the column's left edge, 8 inside its right edge, and 3
    // pixels from its top and bottom.
    m_picker.MoveWindow(m_rcPicker.left + 20, top5 + 3, p - 28, m_rcPicker.bottom - 3 - (top5 + 3));
    m_video.MoveWindow(left5, top5, v, bottom5 - c - top5);
    // The frame starts past the picker column when the picker is shown, otherwise 7 pixels past
    // the grid, plus a further 5-pixel gap.
    const int x0 = m_bShowPicker ? left5 + v + p : left5 + v + 7;
    m_frame.MoveWindow(x0 + 5, top5, right5 - (x0 + 5), bottom5 - c - top5);
    // The toggle sits at the column's left edge, centred vertically (4 is half its height).
    m_btnPicker.MoveWindow(m_rcPicker.left + 1, m_rcPicker.CenterPoint().y - 4, 9, 8);
    Invalidate();
}

void CDlgPanelVideo::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CDlgPanelVideo::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    DrawPageBackground(dc.m_hDC, rc);
    // The picker column's background and frame are drawn only while the picker is shown outside
    // full screen.
    if (m_bShowPicker && !m_bFullScreen) {
        dc.FillSolidRect(&m_rcPicker, RGB(242, 242, 242));
        DrawPanelFrame(dc.m_hDC, m_rcPicker);
    }
    if (!m_bFullScreen) pagetabs::DrawTabLine(dc, *this, rc, CDlgTop::IDC_TAB_VIDEO);
}

void CDlgPanelVideo::OnDestroy() { CDialog::OnDestroy(); }
