// The loading popup: grey rounded window, animated picture, waiting text. Enter, Esc and F1 do
// nothing; hiding it centres it again so the next show is centred over the main window.
#include "DlgLoading.h"

#include "CommonFunc.h"
#include "Language.h"
#include "Setting.h"

namespace {

// The background colour is shared by the painted face, the static controls' brush and the
// animation's backdrop, so they all match.
constexpr COLORREF kBack = RGB(230, 230, 230);
constexpr COLORREF kFrame = RGB(127, 127, 127);

void RegisterLoadingTemplate()
{
    // The static local runs the registration once per process, however many popups are
    // constructed.
    static const bool done = [] {
        DLGTEMPLATEDEF t;
        t.nID = CDlgLoading::IDD;
        t.dwStyle = WS_POPUP | DS_SETFONT;
        t.cx = 131;
        t.cy = 50;
        t.controls = {
            {L"STATIC", CDlgLoading::IDC_LOADING_PIC, L"", 53, 6, 25, 25, SS_CENTER},
            {L"STATIC", CDlgLoading::IDC_LOADING_TEXT, L"", 5, 35, 121, 11, SS_CENTER},
        };
        RegisterDialogTemplate(t);
        return true;
    }();
    (void)done;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgLoading, CDialog)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_SHOWWINDOW()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_HELP, &CDlgLoading::OnHelpMsg)
END_MESSAGE_MAP()

CDlgLoading::CDlgLoading(CWnd* pParent) : CDialog(IDD, pParent)
{
    // The template is registered in the constructor, before Create or DoModal looks up IDD.
    RegisterLoadingTemplate();
    // The brush is owned by the dialog and deleted in the destructor. OnCtlColor hands it out for
    // static controls.
    m_hBrush = ::CreateSolidBrush(kBack);
    m_font.Attach(CreateSysFont(14, 400));
}

CDlgLoading::~CDlgLoading()
{
    if (m_hBrush != nullptr) ::DeleteObject(m_hBrush);
}

// Creates the popup modeless, and ShowLoading and HideLoading then toggle it.
BOOL CDlgLoading::Create(CWnd* pParent) { return CDialog::Create(IDD, pParent); }

void CDlgLoading::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LOADING_TEXT, m_stcText);
    DDX_Control(pDX, IDC_LOADING_PIC, m_picAnimation);
}

BOOL CDlgLoading::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_strText = LangString(11119) + L"...";
    // The background colour is set only if the GIF loaded, and without it the picture control is
    // left as it is.
    if (m_picAnimation.Load(CSetting::GetInstance()->GetThemePath() + L"loading.gif")) {
        m_picAnimation.SetBkColor(kBack);
    }
    m_stcText.SetFont(&m_font, TRUE);
    m_stcText.SetWindowText(m_strText);
    CRect rc;
    GetClientRect(&rc);
    // One pixel is added to width and height because the region's right and bottom edges are not
    // part of it.
    SetRoundRectRgn(m_hWnd, 0, 0, rc.Width() + 1, rc.Height() + 1, 6, 6);
    CenterWindow();
    return TRUE;
}

void CDlgLoading::ShowLoading()
{
    // The animation starts only when it is not already running, so repeated shows do not restart
    // it.
    if (!m_picAnimation.IsPlaying()) m_picAnimation.Draw();
    ShowWindow(SW_SHOW);
}

void CDlgLoading::HideLoading()
{
    if (m_picAnimation.IsPlaying()) m_picAnimation.Stop();
    // The popup is centred while hidden, so a main window that moved in the meantime is respected
    // on the next show.
    CenterWindow();
    ShowWindow(SW_HIDE);
}

BOOL CDlgLoading::IsLoadingVisible() const { return IsWindowVisible(); }

BOOL CDlgLoading::IsAnimating() const { return m_picAnimation.IsPlaying(); }

void CDlgLoading::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // The rounded region is rebuilt on every resize, or the old corners would clip the new size.
    SetRoundRectRgn(m_hWnd, 0, 0, cx + 1, cy + 1, 6, 6);
}

void CDlgLoading::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    FillSolidRect(dc.m_hDC, rc, kBack);
    // The grey frame is drawn over the filled background with the same 6-pixel corners as the
    // region.
    DrawRoundRectFrame(dc.m_hDC, rc.left, rc.top, rc.right, rc.bottom, 6, 6, kFrame);
}

HBRUSH CDlgLoading::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        // Static controls paint transparently over the dialog's own background brush.
        return m_hBrush;
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CDlgLoading::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    // A synchronous redraw on show paints the popup at once, even if the caller then blocks the
    // message loop.
    if (bShow) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CDlgLoading::OnDestroy()
{
    // The animation is stopped and unloaded before the window goes away.
    m_picAnimation.Stop();
    m_picAnimation.UnLoad();
    CDialog::OnDestroy();
}

// F1 help is swallowed by reporting it handled.
LRESULT CDlgLoading::OnHelpMsg(WPARAM, LPARAM) { return TRUE; }
