// Title bar and main menu of the main window.

#include "DlgTop.h"

#include <algorithm>

#include "AboutDlg.h"
#include "CommonFunc.h"
#include "ConfigDlg.h"
#include "DlgStautsWndSetup.h"
#include "DlgUserMgr.h"
#include "DrawFuncs.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MemDCEx.h"
#include "Setting.h"
#include "UserMgr.h"
#include "WindowMessages.h"

// The main window's title bar hosts the two page tabs, the minimise, maximise and close buttons
// and a menu button. It paints a gradient with a logo and the title, and moves its parent when
// dragged. The buttons come from the registered template and are bound in DoDataExchange. LoadSkin
// then gives them theme images and tab texts, and Layout places them on each resize. Tab clicks
// and accepted settings reach the parent as messages (WM_PAGE_SWITCH posted, WM_VIEW_CHANGED
// sent), while the window buttons act on the parent directly. The maximise button's images track
// the parent's zoom state through m_nMaxGlyph, and a double click goes through the maximise
// button's click path.
BEGIN_MESSAGE_MAP(CDlgTop, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CAPTURECHANGED()
    ON_MESSAGE(WM_HELP, &CDlgTop::OnHelpMsg)
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_MIN, &CDlgTop::OnMinimize)
    ON_BN_CLICKED(IDC_CLOSE, &CDlgTop::OnCancel)
    ON_BN_CLICKED(IDC_MAX, &CDlgTop::OnMaximize)
    ON_BN_CLICKED(IDC_TAB_FILE, &CDlgTop::OnFileTab)
    ON_BN_CLICKED(IDC_TAB_VIDEO, &CDlgTop::OnVideoTab)
    ON_BN_CLICKED(IDC_MENU, &CDlgTop::OnMainMenu)
    ON_COMMAND(ID_CONFIG, &CDlgTop::OnConfig)
    ON_COMMAND(ID_ABOUT, &CDlgTop::OnAbout)
    ON_COMMAND(ID_USERMGR, &CDlgTop::OnUserMgr)
    ON_COMMAND(ID_STATUS_SETUP, &CDlgTop::OnStatusWndSetup)
END_MESSAGE_MAP()

void CDlgTop::RegisterTemplate()
{
    // The template is registered only once per process.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD;
    t.dwStyle = WS_CHILD | DS_SETFONT;
    t.cx = 400;
    t.cy = 40;
    // These positions are overwritten by Layout at the first WM_SIZE after the buttons are bound.
    t.controls = {
        {L"BUTTON", IDC_MENU, L"", 300, 2, 10, 10, BS_OWNERDRAW},
        {L"BUTTON", IDC_MIN, L"", 320, 2, 10, 10, BS_OWNERDRAW},
        {L"BUTTON", IDC_MAX, L"", 340, 2, 10, 10, BS_OWNERDRAW},
        {L"BUTTON", IDC_CLOSE, L"", 360, 2, 10, 10, BS_OWNERDRAW},
        {L"BUTTON", IDC_TAB_FILE, L"File", 100, 10, 60, 25, BS_OWNERDRAW},
        {L"BUTTON", IDC_TAB_VIDEO, L"Video", 170, 10, 60, 25, BS_OWNERDRAW},
    };
    RegisterDialogTemplate(t);
}

CDlgTop::CDlgTop(CWnd* pParent) : CDialog(IDD, pParent) { RegisterTemplate(); }

CDlgTop::~CDlgTop()
{
    // Destroying the window runs OnDestroy, which frees the logo and nulls it, so this delete then
    // acts on null.
    if (GetSafeHwnd() != nullptr) DestroyWindow();
    delete m_pLogo;
}

void CDlgTop::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The base OnInitDialog runs this exchange, which binds the template's buttons to these
    // members before LoadSkin uses them.
    DDX_Control(pDX, IDC_MENU, m_btnMenu);
    DDX_Control(pDX, IDC_TAB_VIDEO, m_btnVideo);
    DDX_Control(pDX, IDC_TAB_FILE, m_btnFile);
    DDX_Control(pDX, IDC_MAX, m_btnMax);
    DDX_Control(pDX, IDC_MIN, m_btnMin);
    DDX_Control(pDX, IDC_CLOSE, m_btnClose);
}

CCxNivraButton& CDlgTop::GetButton(int id)
{
    // Any id not listed, including IDC_CLOSE, yields the close button.
    switch (id) {
    case IDC_MENU:
        return m_btnMenu;
    case IDC_TAB_VIDEO:
        return m_btnVideo;
    case IDC_TAB_FILE:
        return m_btnFile;
    case IDC_MAX:
        return m_btnMax;
    case IDC_MIN:
        return m_btnMin;
    default:
        return m_btnClose;
    }
}

BOOL CDlgTop::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Runs after the base initialisation so the buttons are already bound.
    LoadSkin();
    m_strTitle = CSetting::GetInstance()->GetAppTitle();
    // The window's name in task bars and window lists: the program's title in the chosen language
    // unless the settings name another.
    if (CWnd* parent = GetParent()) parent->SetWindowText(m_strTitle.IsEmpty() ? LangString(10005) : m_strTitle);
    return TRUE;
}

void CDlgTop::LoadSkin()
{
    const CString theme = CSetting::GetInstance()->GetThemePath();
    m_btnFile.SetImages(theme + L"top_btn_file.jpg", theme + L"top_btn_file_sel.jpg");
    m_btnVideo.SetImages(theme + L"top_btn_video.jpg", theme + L"top_btn_video_sel.jpg");
    m_btnMin.SetImages(theme + L"top_tag_btn_min.jpg", theme + L"top_tag_btn_min_over.jpg");
    // -1 matches neither 0 nor 1, so UpdateMaxButton always reloads the maximise images here.
    m_nMaxGlyph = -1;
    UpdateMaxButton();
    m_btnClose.SetImages(theme + L"top_tag_btn_exit.jpg", theme + L"top_tag_btn_exit_over.jpg");
    m_btnMenu.SetImages(theme + L"top_btn_config.jpg", theme + L"top_btn_config_sel.jpg");
    const struct {
        CCxNivraButton* b;
        int textId;
        int top;
    } tabs[] = {{&m_btnFile, 11115, 6}, {&m_btnVideo, 11116, 8}};
    for (const auto& t : tabs) {
        t.b->SetText(LangString(t.textId));
        t.b->SetTextColors(RGB(120, 120, 120), RGB(0, 0, 0));
        t.b->SetTextLeft(46);
        t.b->SetTextTop(t.top);
        t.b->SetFont(14, FW_BOLD);
    }
    // The old logo is freed before reloading so that LoadSkin can run more than once; OnPaint
    // skips a null logo.
    delete m_pLogo;
    m_pLogo = CreateImage(1);
    if (m_pLogo != nullptr) m_pLogo->LoadFile(theme + L"logo/logo.png");
    // The menu button is shown only when the settings allow parameter settings.
    m_btnMenu.ShowWindow(CSetting::GetInstance()->GetIsShowParamSetting() ? SW_SHOW : SW_HIDE);
}

BOOL CDlgTop::IsParentMaximized() const
{
    // The window's own state: a window as wide as the screen need not be maximised, and the other
    // way round.
    const CWnd* parent = GetParent();
    return parent != nullptr && parent->IsZoomed();
}

void CDlgTop::UpdateMaxButton()
{
    // A maximised window offers to restore it, any other to maximise it; the images are loaded only
    // when that changes.
    const int maximised = IsParentMaximized() ? 1 : 0;
    // While the button does not exist, m_nMaxGlyph is left unchanged so that a later call still
    // loads the images.
    if (maximised == m_nMaxGlyph || m_btnMax.GetSafeHwnd() == nullptr) return;
    m_nMaxGlyph = maximised;
    const CString theme = CSetting::GetInstance()->GetThemePath();
    // A maximised parent gets the restore images; any other gets the maximise images.
    if (maximised != 0) {
        m_btnMax.SetImages(theme + L"top_tag_btn_reposition_normal.jpg",
                           theme + L"top_tag_btn_reposition_normal_over.jpg");
    } else {
        m_btnMax.SetImages(theme + L"top_tag_btn_reposition_max.jpg", theme + L"top_tag_btn_reposition_max_over.jpg");
    }
    m_btnMax.Invalidate();
}

void CDlgTop::SetTabState(int nIndex)
{
    // Index 0 selects the file tab and 1 the video tab; any other value deselects both.
    m_btnFile.SetSelected(nIndex == 0);
    m_btnVideo.SetSelected(nIndex == 1);
}

void CDlgTop::OnFileTab()
{
    SetTabState(0);
    // Posted with the tab's control ID in wParam, so the parent switches pages after this handler
    // returns.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_PAGE_SWITCH, IDC_TAB_FILE, 0);
}

void CDlgTop::OnVideoTab()
{
    SetTabState(1);
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_PAGE_SWITCH, IDC_TAB_VIDEO, 0);
}

void CDlgTop::OnMinimize()
{
    if (CWnd* parent = GetParent()) parent->ShowWindow(SW_MINIMIZE);
}

void CDlgTop::OnCancel()
{
    // The parent receives WM_CLOSE instead of this child dialog ending, so the parent's own close
    // handling runs.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
}

void CDlgTop::OnMaximize()
{
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    // Toggles between maximised and normal.
    if (!parent->IsZoomed()) {
        parent->ShowWindow(SW_SHOWMAXIMIZED);
    } else {
        parent->ShowWindow(SW_SHOWNORMAL);
    }
    // The images are updated here as well as in OnSize.
    UpdateMaxButton();
}

// ---- dragging and the double click ----

void CDlgTop::OnLButtonDown(UINT nFlags, CPoint point)
{
    CDialog::OnLButtonDown(nFlags, point);
    // A maximised window is not dragged.
    if (IsParentMaximized()) return;
    m_bDragging = TRUE;
    // The pointer's screen place from the message: a window manager moves the window some time after
    // it is asked to, and until then the client points of the moves are still relative to where it was.
    m_ptDrag = GetMessagePoint();
    // Capture keeps move and button-up messages coming while the pointer leaves the bar.
    SetCapture();
}

void CDlgTop::OnMouseMove(UINT nFlags, CPoint point)
{
    CDialog::OnMouseMove(nFlags, point);
    if (!m_bDragging) return;
    // The parent moves by the screen-space change since the last move; for example, from (500,10)
    // to (520,15) it moves 20 right and 5 down.
    const CPoint now(GetMessagePoint());
    CWnd* parent = GetParent();
    if (parent == nullptr || now == m_ptDrag) return;
    CRect rc;
    parent->GetWindowRect(&rc);
    parent->SetWindowPos(nullptr, rc.left + now.x - m_ptDrag.x, rc.top + now.y - m_ptDrag.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Each move adds only its own increment because the base point is updated after it.
    m_ptDrag = now;
}

void CDlgTop::OnLButtonUp(UINT nFlags, CPoint point)
{
    CDialog::OnLButtonUp(nFlags, point);
    if (!m_bDragging) return;
    m_bDragging = FALSE;
    if (GetCapture() == this) ReleaseCapture();
}

void CDlgTop::OnCaptureChanged(CWnd* pWnd)
{
    // A drag ends whenever capture is lost, including to another window.
    m_bDragging = FALSE;
    CDialog::OnCaptureChanged(pWnd);
}

void CDlgTop::OnLButtonDblClk(UINT, CPoint)
{
    m_bDragging = FALSE;
    if (GetCapture() == this) ReleaseCapture();
    // Posted as a BN_CLICKED from the maximise button, so a double click goes through OnMaximize
    // and its image update exactly like a click.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDC_MAX, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnMax.GetSafeHwnd()));
}

// Help requests are swallowed.
LRESULT CDlgTop::OnHelpMsg(WPARAM, LPARAM) { return 0; }

// ---- layout and painting ----

void CDlgTop::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive before the buttons are bound; the bar is not laid out then.
    if (m_btnMin.GetSafeHwnd() == nullptr) return;
    Invalidate();
    Layout(cx, cy);
    UpdateMaxButton();
}

void CDlgTop::Layout(int cx, int cy)
{
    // The tabs sit at fixed x=200 and 334; OnPaint's tabLeft of 200 keeps the logo and title left
    // of them.
    m_btnFile.MoveWindow(200, 16, 131, 44);
    m_btnVideo.MoveWindow(334, 16, 131, 44);
    // The window buttons are right-aligned, 19 pixels apart.
    m_btnClose.MoveWindow(cx - 18, 5, 14, 14);
    m_btnMax.MoveWindow(cx - 37, 5, 14, 14);
    m_btnMin.MoveWindow(cx - 56, 5, 14, 14);
    m_btnMenu.MoveWindow(cx - 75, 5, 14, 14);
    // Only the top corners are rounded: the region reaches 6 pixels below the bar.
    SetRoundRectRgn(m_hWnd, 0, 0, cx + 1, cy + 6, 6, 6);
}

// OnPaint covers the whole client area, so the background is not erased separately.
BOOL CDlgTop::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgTop::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    CMemDCEx dc(&paint, &rc);
    GradientFillRect(dc.m_hDC, rc, RGB(230, 230, 230), RGB(183, 183, 183));
    dc.SetBkMode(TRANSPARENT);
    HFONT large = CGlobalFont::Large();
    // The previous font is restored at the end only when a font was selected.
    HGDIOBJ oldFont = large != nullptr ? dc.SelectObject(large) : nullptr;

    const int tabLeft = 200;
    int textLeft = rc.left + 17;
    if (m_pLogo != nullptr && m_pLogo->GetWidth() > 0 && m_pLogo->GetHeight() > 0) {
        const int top = rc.top + 10, bottom = rc.bottom - 2;
        int width = static_cast<int>(m_pLogo->GetWidth());
        // A logo taller than the bar has its width scaled by the height ratio; for example, 200 x
        // 80 in a 40-pixel bar gives 100, so right becomes 117, at most tabLeft-5=195.
        if (rc.Height() < static_cast<int>(m_pLogo->GetHeight())) {
            width = static_cast<int>(width * (static_cast<double>(rc.Height()) / m_pLogo->GetHeight()));
        }
        const int right = std::min(17 + width, tabLeft - 5);
        m_pLogo->DrawToRect(dc.m_hDC, CRect(17, top, right, bottom));
        // The title starts one pixel after the logo, or at 17 without one.
        textLeft = right + 1;
    }
    if (!m_strTitle.IsEmpty()) {
        dc.SetTextColor(RGB(22, 111, 167));
        CRect box(textLeft, rc.top + 10, tabLeft - 5, rc.bottom - 2);
        CRect measure = box;
        // DT_CALCRECT measures the wrapped text without drawing. For example, a box 28 tall with
        // text 16 tall gives an offset of 6; a taller text gets 0 and starts at the top.
        dc.DrawText(m_strTitle, &measure, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
        const int offset = std::max(0, (box.Height() - measure.Height()) / 2);
        box.top += offset;
        dc.DrawText(m_strTitle, &box, DT_WORDBREAK | DT_NOPREFIX);
    }
    if (oldFont != nullptr) dc.SelectObject(oldFont);
}

// ---- the menu ----

BOOL CDlgTop::BuildMainMenu(CMenu& menu) const
{
    if (!menu.CreatePopupMenu()) return FALSE;
    menu.AppendMenu(MF_STRING, ID_CONFIG, LangString(10602));
    // Always offered: the administrator logs in (or sets the first password) before the list opens.
    menu.AppendMenu(MF_STRING, ID_USERMGR, LangString(20106));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_STATUS_SETUP, LangString(10330));
    menu.AppendMenu(MF_SEPARATOR);
    CString about;
    // The about entry reads the localised word followed by the configured application title.
    about.Format(L"%s %s", LangString(10201).GetString(), CSetting::GetInstance()->GetAppTitle().GetString());
    menu.AppendMenu(MF_STRING, ID_ABOUT, about);
    return TRUE;
}

void CDlgTop::OnMainMenu()
{
    CMenu menu;
    if (!BuildMainMenu(menu)) return;
    CRect rc;
    m_btnMenu.GetWindowRect(&rc);
    // The menu opens below the menu button; its choices arrive as WM_COMMAND at this dialog's
    // ON_COMMAND entries.
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN, rc.left, rc.bottom, this);
    menu.DestroyMenu();
}

void CDlgTop::OnConfig()
{
    CConfigDlg dlg(this);
    if (dlg.DoModal() == IDOK) {
        // The parent is told only when the dialog ends with OK; the message is sent, so the
        // parent's update finishes before this returns.
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_VIEW_CHANGED);
    }
}

void CDlgTop::OnAbout()
{
    CAboutDlg dlg(this);
    dlg.DoModal();
}

void CDlgTop::OnUserMgr() { RunUserManagement(this); }

void CDlgTop::OnStatusWndSetup()
{
    // The status dialog is created on first use, kept hidden, and reused on later opens.
    if (m_pStatusSetup == nullptr) {
        m_pStatusSetup = new CDlgStautsWndSetup(this);
        // If creation fails, the object is deleted and the pointer stays null, so the next call
        // tries again.
        if (!m_pStatusSetup->Create(CDlgStautsWndSetup::IDD, this)) {
            delete m_pStatusSetup;
            m_pStatusSetup = nullptr;
        } else {
            m_pStatusSetup->ShowWindow(SW_HIDE);
        }
    }
    if (m_pStatusSetup == nullptr) return;
    // The dialog is centred only when not already visible, so an open one keeps its place.
    if (!m_pStatusSetup->IsWindowVisible()) m_pStatusSetup->CenterWindow();
    m_pStatusSetup->ShowWindow(SW_SHOW);
    m_pStatusSetup->SetForegroundWindow();
}

void CDlgTop::OnDestroy()
{
    // After the base handler runs, the logo and the modeless status dialog are freed and nulled,
    // which leaves the destructor's delete acting on null.
    CDialog::OnDestroy();
    delete m_pLogo;
    m_pLogo = nullptr;
    if (m_pStatusSetup != nullptr) {
        if (m_pStatusSetup->GetSafeHwnd() != nullptr) m_pStatusSetup->DestroyWindow();
        delete m_pStatusSetup;
        m_pStatusSetup = nullptr;
    }
}
