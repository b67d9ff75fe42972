// A small demonstration popup (title bar, controls, owner-drawn buttons, themed colours, rounded
// region) rendered offscreen to a PNG; the test checks layout facts at known points.

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

#include <win/afxwin.h>

#include "Shots.h"

namespace {

// Id that ties RegisterDemo's template to the Create call in the test; both must use the same
// value or Create finds no template.
constexpr UINT IDD_DEMO = 9100;
constexpr int IDC_DEMO_LABEL = 11;
constexpr int IDC_DEMO_EDIT = 12;
constexpr int IDC_DEMO_CHECK = 13;
constexpr int IDC_DEMO_PLAY = 14;
constexpr int IDC_DEMO_STOP = 15;
// Each colour is used twice, once to paint and once, through Q, as the expected pixel, so changing
// a value here changes both sides together.
constexpr COLORREF kBack = RGB(30, 40, 70);
constexpr COLORREF kLabelBack = RGB(250, 240, 200);
constexpr COLORREF kTitleTop = RGB(200, 0, 0);
constexpr COLORREF kTitleBottom = RGB(0, 0, 200);
constexpr COLORREF kPlay = RGB(0, 160, 0);
constexpr COLORREF kPlayDown = RGB(0, 90, 0);
constexpr COLORREF kStop = RGB(200, 60, 0);
// Height in pixels of the gradient band OnPaint draws across the top; the test samples row kTitle
// - 1 as the last row of that band.
constexpr int kTitle = 30;

class CDemoDlg : public CDialog {
public:
    CDemoDlg() : CDialog(IDD_DEMO) {}
    // The handlers return the handles of these brushes, so the brushes must outlive each
    // WM_CTLCOLOR call; they are members for that reason rather than locals.
    CBrush m_back{kBack};
    CBrush m_labelBack{kLabelBack};
    // Incremented by every WM_DRAWITEM; with Play and Stop both owner-drawn, the test expects at
    // least 2 after the first paint.
    int m_nDrawItems = 0;

protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        // TRIVERTEX channels are 16-bit, so the 8-bit values are shifted left by 8 (200 becomes
        // 51200); vertex 0 is the red top-left at (0,0), vertex 1 the blue bottom-right at (right,
        // kTitle).
        TRIVERTEX v[2] = {{0, 0, static_cast<COLOR16>(GetRValue(kTitleTop) << 8), 0, 0, 0},
                          {rc.right, kTitle, 0, 0, static_cast<COLOR16>(GetBValue(kTitleBottom) << 8), 0}};
        // Indexes vertex 0 as the upper-left and vertex 1 as the lower-right; with
        // GRADIENT_FILL_RECT_V the colour runs top to bottom, so row 1 is nearly pure red and row
        // 29 nearly pure blue.
        GRADIENT_RECT g{0, 1};
        dc.GradientFill(v, 2, &g, 1, GRADIENT_FILL_RECT_V);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        // Caption text box sits inside the 30-pixel band (y 4 to 26) and stops 100 pixels short of
        // the right edge.
        CRect caption(10, 4, rc.right - 100, 26);
        CString text;
        GetWindowText(text);
        dc.DrawText(text, &caption, DT_SINGLELINE | DT_VCENTER);
        // Drawn last, so the white one-pixel frame covers the gradient's outer row and column,
        // which is why the test samples the gradient from row 1.
        dc.Draw3dRect(&rc, RGB(255, 255, 255), RGB(255, 255, 255));
    }
    // Returns its own brush for the dialog background and for statics; every other control kind
    // falls through to the framework default.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        if (nCtlColor == CTLCOLOR_DLG) {
            return m_back;
        }
        if (nCtlColor == CTLCOLOR_STATIC) {
            // Transparent mode keeps the label's text from painting its own background over the
            // brush returned below.
            pDC->SetBkMode(TRANSPARENT);
            pDC->SetTextColor(RGB(0, 0, 0));
            return m_labelBack;
        }
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    // Called by the dialog for both owner-drawn buttons; the control id passed in selects the face
    // colour.
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS)
    {
        ++m_nDrawItems;
        CDC* dc = CDC::FromHandle(lpDIS->hDC);
        const bool down = (lpDIS->itemState & ODS_SELECTED) != 0;
        // Only Play has a pressed face: Play with ODS_SELECTED gets kPlayDown, Play otherwise
        // kPlay, and any other id always gets kStop.
        COLORREF face = nIDCtl == IDC_DEMO_PLAY ? (down ? kPlayDown : kPlay) : kStop;
        CRect r(lpDIS->rcItem);
        CBrush brush(face);
        CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
        // The old objects are put back before brush and pen go out of scope, so the DC is not left
        // holding destroyed GDI objects.
        CBrush* oldBrush = dc->SelectObject(&brush);
        CPen* oldPen = dc->SelectObject(&pen);
        // Corners are rounded with an 8x8 ellipse; a point 6 pixels below the centre still lies
        // inside the filled face, where the test samples it.
        dc->RoundRect(&r, CPoint(8, 8));
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
        CString text;
        CWnd::FromHandle(lpDIS->hwndItem)->GetWindowText(text);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->DrawText(text, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    // A WS_POPUP has no title bar, so client-area hits are reported as caption hits; that lets a
    // press anywhere on free client space drag the window.
    afx_msg LRESULT OnNcHitTest(CPoint point)
    {
        LRESULT hit = CDialog::OnNcHitTest(point);
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        CDialog::OnSize(nType, cx, cy);
        CRgn rgn;
        // Adds 1 to the right and bottom because CreateRoundRectRgn leaves those edges out; the
        // 6x6 corners put pixel (0,0) outside the mask, which the test checks.
        rgn.CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 6, 6);
        SetWindowRgn(rgn, TRUE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_WM_DRAWITEM()
    ON_WM_NCHITTEST()
    ON_WM_SIZE()
END_MESSAGE_MAP()

void RegisterDemo()
{
    // Template coordinates and sizes are in dialog units, not pixels, which is why the test reads
    // control positions back from the live windows.
    DLGTEMPLATEDEF t;
    t.nID = IDD_DEMO;
    t.dwStyle = WS_POPUP | DS_SETFONT;
    t.x = 10;
    t.y = 10;
    t.cx = 200;
    t.cy = 120;
    t.lpszCaption = L"Demonstration";
    t.controls = {
        {L"STATIC", IDC_DEMO_LABEL, L"Name:", 8, 24, 40, 10, SS_LEFT},
        {L"EDIT", IDC_DEMO_EDIT, L"Korvane", 52, 22, 100, 12, WS_TABSTOP | WS_BORDER},
        {L"BUTTON", IDC_DEMO_CHECK, L"Loop", 52, 40, 80, 12, WS_TABSTOP | BS_AUTOCHECKBOX},
        {L"BUTTON", IDC_DEMO_PLAY, L"Play", 8, 90, 50, 20, WS_TABSTOP | BS_OWNERDRAW},
        {L"BUTTON", IDC_DEMO_STOP, L"Stop", 64, 90, 50, 20, WS_TABSTOP | BS_OWNERDRAW},
        {L"BUTTON", IDOK, L"Close", 140, 90, 50, 20, WS_TABSTOP | BS_DEFPUSHBUTTON},
    };
    RegisterDialogTemplate(t);
}

// Converts the control's screen rectangle to dialog client coordinates; because the grabbed image
// is the size of the client area, these coordinates index its pixels directly.
QPoint CentreOf(CWnd* dlg, int id)
{
    CRect r;
    dlg->GetDlgItem(id)->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    return QPoint(r.CenterPoint().x, r.CenterPoint().y);
}

// Drops the COLORREF's packing so a colour can be compared directly with a pixel read from a
// QImage.
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

TEST(WinUiDemo, RenderedPopupLayout)
{
    RegisterDemo();
    CDemoDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_DEMO, nullptr));
    dlg.ShowWindow(SW_SHOW);
    QWidget* w = dlg.GetWidget();
    // grab renders the widget offscreen, so the image holds exactly what the paint and owner-draw
    // handlers produced.
    const QImage img = w->grab().toImage();
    const std::string path = WriteShot(img, "winui-demo-popup.png");
    ASSERT_FALSE(path.empty());
    std::printf("demonstration window rendered to %s\n", path.c_str());

    CRect client;
    dlg.GetClientRect(&client);
    // Every pixel check below relies on this: image coordinates equal client coordinates.
    ASSERT_EQ(img.width(), client.Width());
    // Title gradient: red at the top (row 0 is the frame), blue near its bottom.
    const QColor top = img.pixelColor(client.Width() - 5, 1);
    EXPECT_GT(top.red(), 185);
    EXPECT_LT(top.blue(), 15);
    const QColor nearBottom = img.pixelColor(client.Width() - 5, kTitle - 1);
    EXPECT_GT(nearBottom.blue(), 180);
    EXPECT_LT(nearBottom.red(), 20);
    // One-pixel white frame, dialog background from WM_CTLCOLOR below the title.
    EXPECT_EQ(img.pixelColor(0, client.Height() / 2), QColor(255, 255, 255));
    // Samples 4 pixels in from the right and 10 rows below the middle, inside the frame and the
    // rounded corners and clear of every control.
    EXPECT_EQ(img.pixelColor(client.Width() - 4, client.Height() / 2 + 10), Q(kBack));
    // The static label takes the returned brush.
    CRect label;
    dlg.GetDlgItem(IDC_DEMO_LABEL)->GetWindowRect(&label);
    dlg.ScreenToClient(&label);
    // Two pixels in from the label's bottom-right corner, a spot the short "Name:" text does not
    // reach.
    EXPECT_EQ(img.pixelColor(label.right - 2, label.bottom - 2), Q(kLabelBack));
    // Owner-drawn buttons drawn by the dialog's WM_DRAWITEM, a normal push button with its face.
    const QPoint play = CentreOf(&dlg, IDC_DEMO_PLAY);
    const QPoint stop = CentreOf(&dlg, IDC_DEMO_STOP);
    // Six rows below the centre keeps the sample off the centred button text.
    EXPECT_EQ(img.pixelColor(play + QPoint(0, 6)), Q(kPlay));
    EXPECT_EQ(img.pixelColor(stop + QPoint(0, 6)), Q(kStop));
    // Close is not owner-drawn, so its face comes from the system button colour rather than from
    // OnDrawItem.
    EXPECT_EQ(img.pixelColor(CentreOf(&dlg, IDOK) + QPoint(0, 7)), Q(GetSysColor(COLOR_BTNFACE)));
    EXPECT_GE(dlg.m_nDrawItems, 2);
    // Rounded corners through the window region.
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w->mask().contains(QPoint(client.Width() / 2, client.Height() / 2)));

    // Pressing Play changes its look to the pressed face.
    CButton* playButton = static_cast<CButton*>(dlg.GetDlgItem(IDC_DEMO_PLAY));
    // Setting the highlight state makes the next owner-draw see ODS_SELECTED, so the regrab shows
    // kPlayDown; the state is reset before the dialog is destroyed.
    playButton->SetState(TRUE);
    const QImage pressed = w->grab().toImage();
    EXPECT_EQ(pressed.pixelColor(play + QPoint(0, 6)), Q(kPlayDown));
    playButton->SetState(FALSE);
    dlg.DestroyWindow();
}
