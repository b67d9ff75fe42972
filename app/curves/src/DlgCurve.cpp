/*
 * The curve panel dialog. It builds its own template of three buttons and, in OnInitDialog,
 * creates four curve pages and the tree beside them. ShowPage keeps exactly one page visible,
 * chosen by index through PageWindow. OnSize lays the tree out on the left and stacks all pages in
 * the same rectangle to its right. OnDestroy takes the child windows down before the dialog
 * itself.
 */
#include "DlgCurve.h"

#include <algorithm>

#include "CommonFunc.h"
#include "DrawFuncs.h"
#include "Language.h"
#include "Setting.h"

BEGIN_MESSAGE_MAP(CDlgCurve, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_BN_CLICKED(CDlgCurve::IDC_BTN_SPEED, &CDlgCurve::OnBtnSpeed)
    ON_BN_CLICKED(CDlgCurve::IDC_BTN_IO, &CDlgCurve::OnBtnIO)
    ON_BN_CLICKED(CDlgCurve::IDC_BTN_ACC, &CDlgCurve::OnBtnAcc)
END_MESSAGE_MAP()

void CDlgCurve::RegisterTemplate()
{
    // The template is registered once per process, the first time a dialog is constructed; later
    // instances reuse it.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD;
    t.dwStyle = WS_CHILD | DS_SETFONT;
    // Sizes and control positions are in dialog units.
    t.cx = 187;
    t.cy = 94;
    t.controls = {
        {L"BUTTON", static_cast<int>(IDC_BTN_SPEED), L"Speed", 14, 67, 50, 14, BS_OWNERDRAW},
        {L"BUTTON", static_cast<int>(IDC_BTN_IO), L"IO", 67, 66, 50, 14, BS_OWNERDRAW},
        {L"BUTTON", static_cast<int>(IDC_BTN_ACC), L"Acceleration", 120, 66, 50, 14, BS_OWNERDRAW},
    };
    RegisterDialogTemplate(t);
}

// Registering in the constructor makes the template exist before the dialog window is created from
// IDD.
CDlgCurve::CDlgCurve(CWnd* pParent) : CDialog(IDD, pParent) { RegisterTemplate(); }

CDlgCurve::~CDlgCurve() = default;

void CDlgCurve::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BTN_ACC, m_btnAcc);
    DDX_Control(pDX, IDC_BTN_SPEED, m_btnSpeed);
    DDX_Control(pDX, IDC_BTN_IO, m_btnIO);
}

BOOL CDlgCurve::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Only the speed page is created visible, matching ShowPage(0) below.
    m_wndSpeed.CreateCurve(this, IDC_SPEED, TRUE);
    m_wndIO.CreateCurve(this, IDC_IO, FALSE);
    m_wndSensor.CreateCurve(this, IDC_SENSOR, FALSE);
    m_wndTemplate.CreateCurve(this, IDC_TEMPLATE, FALSE);
    const CString theme = CSetting::GetInstance()->GetThemePath();
    const CString normal = theme + L"curve_btn.jpg";
    const CString active = theme + L"curve_btn_sel.jpg";
    for (CCxNivraButton* b : {&m_btnAcc, &m_btnSpeed, &m_btnIO}) {
        b->SetImages(normal, active);
        b->SetTextColors(0x000000, 0x000000);
    }
    m_btnAcc.SetText(LangString(10316));
    m_btnSpeed.SetText(LangString(10318));
    m_btnIO.SetText(L"IO");
    // Pages are switched through the tree; the buttons only keep their commands.
    m_btnAcc.ShowWindow(SW_HIDE);
    m_btnSpeed.ShowWindow(SW_HIDE);
    m_btnIO.ShowWindow(SW_HIDE);
    m_wndTree.CreateTree(this, IDC_TREE);
    m_wndTree.SetOwner(this);
    CRect rc;
    GetClientRect(&rc);
    // WM_SIZE messages sent during creation returned early because the children did not exist yet,
    // so the layout is run once here by hand.
    OnSize(0, rc.Width(), rc.Height());
    ShowPage(0);
    return TRUE;
}

CWndCurveBase* CDlgCurve::PageWindow(int page)
{
    // Page indices 0 to 3; any other index yields null, which ShowPage treats as "ignore".
    switch (page) {
    case 0:
        return &m_wndSpeed;
    case 1:
        return &m_wndIO;
    case 2:
        return &m_wndSensor;
    case 3:
        return &m_wndTemplate;
    default:
        return nullptr;
    }
}

void CDlgCurve::ClearRecording()
{
    m_wndSpeed.ClearRecording();
    m_wndIO.ClearRecording();
    m_wndSensor.ClearRecording();
    m_wndTemplate.ClearRecording();
}

void CDlgCurve::ShowPage(int page)
{
    // An unknown page leaves both m_nPage and the visible window unchanged.
    if (PageWindow(page) == nullptr) {
        return;
    }
    m_nPage = page;
    for (int i = 0; i < 4; ++i) {
        CWndCurveBase* w = PageWindow(i);
        // Called from OnInitDialog before the tree exists and possibly before pages are created,
        // so windows without a handle are skipped.
        if (w->GetSafeHwnd() != nullptr) {
            w->ShowWindow(i == page ? SW_SHOW : SW_HIDE);
        }
    }
}

void CDlgCurve::OnBtnSpeed() { ShowPage(0); }
void CDlgCurve::OnBtnIO() { ShowPage(1); }
void CDlgCurve::OnBtnAcc() { ShowPage(2); }

void CDlgCurve::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // The template page and the tree are the last children created; until both exist there is
    // nothing to lay out.
    if (m_wndTemplate.GetSafeHwnd() == nullptr || m_wndTree.GetSafeHwnd() == nullptr) {
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) {
        return;
    }
    // A panel narrower than the tree leaves the curve windows no room rather than a negative width.
    const int w = std::max(0, static_cast<int>(rc.right - 4 - (rc.left + 204)));
    const int h = std::max(0, static_cast<int>(rc.bottom - 2 - (rc.top + 2)));
    for (int i = 0; i < 4; ++i) {
        PageWindow(i)->MoveWindow(rc.left + 204, rc.top + 2, w, h);
    }
    m_wndTree.MoveWindow(rc.left + 14, rc.top + 10, 180, std::max(0, static_cast<int>(rc.Height() - 20)));
    Invalidate(FALSE);
}

// OnPaint fills the whole client area, so the default erase is skipped to avoid flicker.
BOOL CDlgCurve::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgCurve::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    HDC h = dc.m_hDC;
    FillSolidRect(h, rc, 0xFFFFFF);
    // The left 220 px behind the tree get a gradient, and a 1 px dark line at x = 200 separates
    // the tree from the curves.
    GradientFillRect(h, RECT{rc.left, rc.top, rc.left + 220, rc.bottom}, 0xFFFFFF, 0xE8E8E8);
    DrawPanelFrame(h, rc);
    GradientFillRect(h, RECT{rc.left + 200, rc.top, rc.left + 201, rc.bottom}, 0x808080, 0x7A7A7A);
}

void CDlgCurve::OnDestroy()
{
    // The children are destroyed here, while the dialog window still exists.
    m_wndTemplate.DestroyWindow();
    m_wndTree.DestroyWindow();
    m_wndSensor.DestroyWindow();
    m_wndIO.DestroyWindow();
    m_wndSpeed.DestroyWindow();
    CDialog::OnDestroy();
}
