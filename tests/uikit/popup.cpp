// Popup dialogs: frame, title bar, caption, close button, rounded corners, control colours and
// dragging.

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "PopupFixture.h"

namespace {

QRect ChildQRect(CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    child->GetParent()->ScreenToClient(&r);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Pixels within tol of c inside area.
int CountNear(const QImage& img, QColor c, QRect area, int tol)
{
    int n = 0;
    area = area.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(img.pixelColor(x, y), c, tol)) ++n;
    return n;
}

void Drag(QWidget* w, QPoint start, QPoint by, Qt::MouseButtons extra = Qt::NoButton)
{
    const QPoint g = w->mapToGlobal(start);
    SendMouseAt(w, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton | extra);
    SendMouseAt(w, QEvent::MouseMove, g + by / 2, Qt::NoButton, Qt::LeftButton | extra);
    SendMouseAt(w, QEvent::MouseMove, g + by, Qt::NoButton, Qt::LeftButton | extra);
    SendMouseAt(w, QEvent::MouseButtonRelease, g + by, Qt::LeftButton, extra);
}

}  // namespace

TEST(UikitPopup, FlatPopupFrameTitleAndButtons)
{
    RegisterPopupTemplate();
    ThemeFolder theme(QStringLiteral("m_nFlatDesign=1\nm_dwRGBDlgPopupBase=200,0,0\nm_dwRGBDlgPopupBaseBK=0,0,160\n"
                                     "m_dwRGBWndPopoTitle[0]=0,120,0\nm_dwRGBWndPopoTitle[1]=0,250,0\n"
                                     "m_dwRGBDlgPopupBaseCtrlBK=250,240,200\nm_dwRGBDlgPopupBaseCtrlText=0,0,0\n"));
    CSamplePopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CRect client;
    dlg.GetClientRect(&client);
    CWndPopoTitle* bar = dlg.GetTitleBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetDlgCtrlID(), 300);
    EXPECT_EQ(bar->m_nHeight, 30);
    EXPECT_EQ(ChildQRect(bar), QRect(1, 1, client.Width() - 2, 30));
    // The close button: the exit image's size, 5 pixels from the right, 4 from the top.
    EXPECT_EQ(ChildQRect(&bar->m_btnClose), QRect(client.Width() - 2 - 22 - 5, 4, 22, 22));

    const QImage img = dlg.GetWidget()->grab().toImage();
    // Flat: no window region, the corner pixel is the frame.
    EXPECT_TRUE(dlg.GetWidget()->mask().isEmpty());
    EXPECT_EQ(img.pixelColor(0, 0), QColor(200, 0, 0));
    EXPECT_EQ(img.pixelColor(client.Width() - 1, client.Height() - 1), QColor(200, 0, 0));
    EXPECT_EQ(img.pixelColor(client.Width() / 2, client.Height() - 40), QColor(0, 0, 160));
    // Title gradient under the frame: dark green at the top, light green at the bottom.
    EXPECT_LT(img.pixelColor(40, 1).green(), 130);
    EXPECT_GT(img.pixelColor(40, 30).green(), 235);
    EXPECT_EQ(img.pixelColor(40, 31), QColor(0, 0, 160));
    // Static controls take the theme's control colours.
    const QRect label = ChildQRect(dlg.GetDlgItem(IDC_POPUP_LABEL));
    EXPECT_EQ(img.pixelColor(label.right() - 1, label.bottom() - 1), QColor(250, 240, 200));
    // A read-only edit keeps the default colours.
    auto* edit = static_cast<CEdit*>(dlg.GetDlgItem(IDC_POPUP_EDIT));
    edit->SetReadOnly(TRUE);
    const QRect editRect = ChildQRect(edit);
    const QImage after = dlg.GetWidget()->grab().toImage();
    EXPECT_NE(after.pixelColor(editRect.right() - 3, editRect.bottom() - 3), QColor(250, 240, 200));
    EXPECT_EQ(after.pixelColor(label.right() - 1, label.bottom() - 1), QColor(250, 240, 200));
    // OK and Cancel: the default skin's size, arranged at the bottom with a gap of 30.
    const QRect ok = ChildQRect(&dlg.m_btnOK);
    const QRect cancel = ChildQRect(&dlg.m_btnCancel);
    EXPECT_EQ(ok.size(), QSize(80, 26));
    EXPECT_EQ(cancel.left() - ok.right() - 1, 30);
    EXPECT_EQ(ok.bottom() + 1, client.Height() - 12);
    EXPECT_GT(dlg.m_nContentDraws, 0);
    EXPECT_EQ(dlg.ShadowParent(), dlg.m_hWnd);
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.GetTitleBar(), nullptr);
}

TEST(UikitPopup, RoundedCornersUnlessFlat)
{
    RegisterPopupTemplate();
    ThemeFolder theme(QStringLiteral("m_nFlatDesign=0\n"));
    ASSERT_FALSE(theme.Store().IsFlatDesign());
    CSamplePopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CRect client;
    dlg.GetClientRect(&client);
    const QRegion mask = dlg.GetWidget()->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(client.Width() / 2, client.Height() / 2)));
    // The title bar rounds its two upper corners only.
    const QRegion barMask = dlg.GetTitleBar()->GetWidget()->mask();
    ASSERT_FALSE(barMask.isEmpty());
    const int barWidth = dlg.GetTitleBar()->GetWidget()->width();
    EXPECT_FALSE(barMask.contains(QPoint(0, 0)));
    EXPECT_TRUE(barMask.contains(QPoint(0, 29)));
    EXPECT_TRUE(barMask.contains(QPoint(barWidth - 1, 29)));

    // Resizing re-places the title bar and recomputes the region.
    CRect wr;
    dlg.GetWindowRect(&wr);
    dlg.MoveWindow(wr.left, wr.top, wr.Width() + 60, wr.Height() + 20, TRUE);
    dlg.GetClientRect(&client);
    EXPECT_EQ(ChildQRect(dlg.GetTitleBar()).width(), client.Width() - 2);
    const QRegion grown = dlg.GetWidget()->mask();
    EXPECT_GE(grown.boundingRect().width(), client.Width());
    EXPECT_GE(grown.boundingRect().height(), client.Height());
    EXPECT_TRUE(grown.contains(QPoint(client.Width() - 3, client.Height() / 2)));
    EXPECT_FALSE(grown.contains(QPoint(0, 0)));
    EXPECT_EQ(ChildQRect(&dlg.GetTitleBar()->m_btnClose).left(), client.Width() - 2 - 22 - 5);
    dlg.DestroyWindow();
}

TEST(UikitPopup, CaptionClippedBeforeTheCloseButton)
{
    RegisterPopupTemplate();
    ThemeFolder theme(QStringLiteral("m_dwRGBWndPopoTitle[0]=255,255,255\nm_dwRGBWndPopoTitle[1]=255,255,255\n"
                                     "m_dwRGBWndPopoTitle[2]=255,0,0\n"));
    struct Case {
        const wchar_t* caption;
        bool longText;
    };
    for (const Case& k : {Case{L"", false}, Case{L"Short", false},
                          Case{L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true}}) {
        CSamplePopup dlg(k.caption);
        ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
        dlg.ShowWindow(SW_SHOW);
        QWidget* bar = dlg.GetTitleBar()->GetWidget();
        const QImage img = bar->grab().toImage();
        const int w = img.width();
        const int captionPixels = CountNear(img, QColor(255, 0, 0), QRect(0, 0, w - 100, 30), 90);
        if (*k.caption == 0) {
            EXPECT_EQ(captionPixels, 0);
        } else {
            EXPECT_GT(captionPixels, 10);
        }
        // Nothing of the caption in the last 100 pixels apart from the close button.
        QImage tail = img.copy(w - 100, 0, 100, 30);
        const QRect close = ChildQRect(&dlg.GetTitleBar()->m_btnClose).translated(-(w - 100), 0);
        QPainter p(&tail);
        p.fillRect(close, Qt::white);
        p.end();
        EXPECT_EQ(CountNear(tail, QColor(255, 0, 0), tail.rect(), 90), 0);
        if (k.longText) {
            EXPECT_GT(CountNear(img, QColor(255, 0, 0), QRect(w - 140, 0, 40, 30), 90), 0);
        }
        dlg.DestroyWindow();
    }
}

TEST(UikitPopup, CloseButtonReachesOnCancel)
{
    RegisterPopupTemplate();
    CSamplePopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
    dlg.ShowWindow(SW_SHOW);
    QWidget* close = dlg.GetTitleBar()->m_btnClose.GetWidget();
    QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(dlg.m_nCancels, 1);
    dlg.DestroyWindow();
}

TEST(UikitPopup, DraggingByFreeSpotsAndStaticsButNotButtons)
{
    RegisterPopupTemplate();
    CSamplePopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
    dlg.ShowWindow(SW_SHOW);
    struct Case {
        const char* name;
        CWnd* target;
        QPoint at;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"free spot", &dlg, QPoint(10, 60), true},
        {"static text", dlg.GetDlgItem(IDC_POPUP_LABEL), QPoint(5, 5), true},
        {"title bar", dlg.GetTitleBar(), QPoint(60, 15), true},
        {"button", &dlg.m_btnOK, QPoint(10, 10), false},
        {"edit", dlg.GetDlgItem(IDC_POPUP_EDIT), QPoint(10, 5), false},
    };
    for (const Case& k : cases) {
        CRect before;
        dlg.GetWindowRect(&before);
        Drag(k.target->GetWidget(), k.at, QPoint(30, 20));
        CRect after;
        dlg.GetWindowRect(&after);
        if (k.moves) {
            EXPECT_EQ(after.left - before.left, 30) << k.name;
            EXPECT_EQ(after.top - before.top, 20) << k.name;
            EXPECT_EQ(after.Size(), before.Size()) << k.name;
        } else {
            EXPECT_EQ(after, before) << k.name;
        }
    }
    EXPECT_FALSE(dlg.GetTitleBar()->IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    dlg.DestroyWindow();
}

TEST(UikitPopup, TitleDragRulesAndLostCapture)
{
    RegisterPopupTemplate();
    CSamplePopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CWndPopoTitle* bar = dlg.GetTitleBar();
    QWidget* w = bar->GetWidget();
    const QPoint start = w->mapToGlobal(QPoint(60, 15));

    // With the right button also held, moves do not move the dialog; the release makes one final move.
    CRect before;
    dlg.GetWindowRect(&before);
    SendMouseAt(w, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), bar);
    if (GetSystemMetrics(SM_CMONITORS) <= 1) {
        RECT clip{};
        GetClipCursor(&clip);
        EXPECT_EQ(clip.right, GetSystemMetrics(SM_CXMAXIMIZED));
        EXPECT_EQ(clip.bottom, GetSystemMetrics(SM_CYMAXIMIZED));
    }
    SendMouseAt(w, QEvent::MouseMove, start + QPoint(25, 10), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    CRect during;
    dlg.GetWindowRect(&during);
    EXPECT_EQ(during, before);
    SendMouseAt(w, QEvent::MouseButtonRelease, start + QPoint(25, 10), Qt::LeftButton, Qt::NoButton);
    CRect after;
    dlg.GetWindowRect(&after);
    EXPECT_EQ(after.left - before.left, 25);
    EXPECT_EQ(after.top - before.top, 10);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Another window takes the mouse mid-drag: the drag ends, the cursor is free again, and a later
    // move with the button held does not move the dialog.
    const QPoint start2 = w->mapToGlobal(QPoint(60, 15));
    SendMouseAt(w, QEvent::MouseButtonPress, start2, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(bar->IsDragging());
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, L"menu", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0));
    other.SetCapture();
    EXPECT_FALSE(bar->IsDragging());
    RECT clip{};
    GetClipCursor(&clip);
    RECT screen{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_NE(clip.right, GetSystemMetrics(SM_CXMAXIMIZED)) << "cursor still confined";
    ReleaseCapture();
    CRect beforeMove;
    dlg.GetWindowRect(&beforeMove);
    SendMouseAt(w, QEvent::MouseMove, start2 + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    CRect afterMove;
    dlg.GetWindowRect(&afterMove);
    EXPECT_EQ(afterMove, beforeMove);
    other.DestroyWindow();
    dlg.DestroyWindow();
}

// Under a window manager a moved dialog reaches its new place on the screen some time after the move,
// and the pointer moves that come before still carry points relative to its old place. The dialog
// follows the pointer's screen position all the same, not twice its way.
TEST(UikitPopup, TitleDragFollowsThePointerWhileTheWindowManagerLags)
{
    RegisterPopupTemplate();
    CSamplePopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
    dlg.ShowWindow(SW_SHOW);
    QWidget* w = dlg.GetTitleBar()->GetWidget();
    const QPoint local(60, 15);
    const QPoint start = w->mapToGlobal(local);
    CRect before;
    dlg.GetWindowRect(&before);
    const auto send = [&](QEvent::Type type, QPoint global, QPoint at, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, start, local, Qt::LeftButton, Qt::LeftButton);
    // Each step of 30 pixels comes with the point it has against the dialog's place on the screen,
    // which is still the place before the drag.
    for (int step = 1; step <= 3; ++step) {
        const QPoint by(30 * step, 10 * step);
        send(QEvent::MouseMove, start + by, local + by, Qt::NoButton, Qt::LeftButton);
        CRect now;
        dlg.GetWindowRect(&now);
        EXPECT_EQ(now.left - before.left, by.x()) << "step " << step;
        EXPECT_EQ(now.top - before.top, by.y()) << "step " << step;
    }
    send(QEvent::MouseButtonRelease, start + QPoint(90, 30), local + QPoint(90, 30), Qt::LeftButton, Qt::NoButton);
    CRect after;
    dlg.GetWindowRect(&after);
    EXPECT_EQ(after.left - before.left, 90);
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(after.Size(), before.Size());
    dlg.DestroyWindow();
}

TEST(UikitPopup, IncompleteThemeKeepsEveryButtonVisible)
{
    RegisterPopupTemplate();
    QTemporaryDir empty;  // a program folder without any theme images
    ASSERT_TRUE(empty.isValid());
    CPathManager theme(W(empty.path()).c_str());
    CSamplePopup dlg;
    ASSERT_TRUE(dlg.Create(IDD_UIKIT_POPUP, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CRect client;
    dlg.GetClientRect(&client);
    for (CWnd* button : {static_cast<CWnd*>(&dlg.m_btnOK), static_cast<CWnd*>(&dlg.m_btnCancel),
                         static_cast<CWnd*>(&dlg.GetTitleBar()->m_btnClose)}) {
        const QRect r = ChildQRect(button);
        EXPECT_GE(r.width(), 20) << button->GetDlgCtrlID();
        EXPECT_GE(r.height(), 20) << button->GetDlgCtrlID();
        EXPECT_TRUE(button->IsWindowVisible());
    }
    // The close button still sits at the right of the bar and still closes.
    const QRect close = ChildQRect(&dlg.GetTitleBar()->m_btnClose);
    EXPECT_EQ(close.right() + 1, client.Width() - 2 - 5);
    QTest::mouseClick(dlg.GetTitleBar()->m_btnClose.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(dlg.m_nCancels, 1);
    // OK shows its caption on the plain face.
    const QImage ok = dlg.m_btnOK.GetWidget()->grab().toImage();
    int dark = 0;
    for (int x = 0; x < ok.width(); ++x)
        for (int y = 0; y < ok.height(); ++y)
            if (ok.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 5);
    dlg.DestroyWindow();
}
