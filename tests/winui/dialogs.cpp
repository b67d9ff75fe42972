// Controls and dialogs: command dispatch and reflection, owner-draw states, caption dragging,
// modal loops, the dialog keyboard and data exchange.

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <win/afxwin.h>

#include "TestUtil.h"

namespace {

// Template ids; IDC_NAME and IDC_COUNT are shared by both templates, so handlers written for one
// work in the other.
constexpr UINT IDD_TEST_MODAL = 9001;
constexpr UINT IDD_TEST_DATA = 9002;
constexpr int IDC_NAME = 1001;
constexpr int IDC_COUNT = 1002;
constexpr int IDC_SIZE = 1003;
constexpr int IDC_FLAG = 1004;
constexpr int IDC_LABEL = 1005;

// The static flag makes registration run once however many tests call it, so each test can call it
// without ordering concerns.
void RegisterTestTemplates()
{
    static bool done = false;
    if (done) return;
    done = true;
    // Control order here sets the tab order, which DialogKeyboardEnterEscAndTab expects to run
    // name, count, OK, Cancel; OK is the default button that Enter presses.
    DLGTEMPLATEDEF modal;
    modal.nID = IDD_TEST_MODAL;
    modal.dwStyle = WS_POPUP | DS_SETFONT;
    modal.cx = 160;
    modal.cy = 80;
    modal.lpszCaption = L"Modal";
    modal.controls = {
        {L"EDIT", IDC_NAME, L"", 10, 10, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
        {L"EDIT", IDC_COUNT, L"", 10, 26, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
        {L"BUTTON", IDOK, L"OK", 100, 10, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
        {L"BUTTON", IDCANCEL, L"Cancel", 100, 28, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
    };
    RegisterDialogTemplate(modal);

    // The label comes first but has no WS_TABSTOP, so the name edit still gets the first focus.
    DLGTEMPLATEDEF data;
    data.nID = IDD_TEST_DATA;
    data.dwStyle = WS_POPUP | DS_SETFONT;
    data.cx = 200;
    data.cy = 100;
    data.controls = {
        {L"STATIC", IDC_LABEL, L"Name", 4, 4, 40, 10, SS_LEFT},
        {L"EDIT", IDC_NAME, L"", 50, 4, 80, 12, WS_TABSTOP | WS_BORDER},
        {L"EDIT", IDC_COUNT, L"", 50, 20, 80, 12, WS_TABSTOP | WS_BORDER},
        {L"EDIT", IDC_SIZE, L"", 50, 36, 80, 12, WS_TABSTOP | WS_BORDER},
        {L"BUTTON", IDC_FLAG, L"Flag", 50, 52, 80, 12, WS_TABSTOP | BS_AUTOCHECKBOX},
        {L"BUTTON", IDOK, L"OK", 140, 4, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
        {L"BUTTON", IDCANCEL, L"Cancel", 140, 20, 50, 14, WS_TABSTOP},
    };
    RegisterDialogTemplate(data);
}

// Captures message boxes instead of showing them.
struct BoxCatcher {
    // Each message box text in the order shown; a null text is stored as an empty string.
    std::vector<std::wstring> texts;
    // Handler in place before construction; the destructor puts it back, so a catcher captures
    // only for its own scope and nested catchers unwind in reverse order.
    AfxMessageBoxHandler previous;
    BoxCatcher()
    {
        // The handler answers IDOK as if the user pressed OK and captures this, so it records into
        // this instance until the destructor replaces it.
        previous = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
            texts.emplace_back(text != nullptr ? text : L"");
            return IDOK;
        });
    }
    ~BoxCatcher() { AfxSetMessageBoxHandler(previous); }
};

// Clicks at the centre of the control's widget; the ASSERT returns early from this void function
// when the window has no widget.
void Click(CWnd* p)
{
    QWidget* w = p->GetWidget();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
}

// Sends a mouse event to w at a screen position (the cursor stays put while windows move).
void SendMouseAt(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The local position is derived from the global one at send time, so when the window moves
    // between events the same screen point maps to a new local point, as a real fixed cursor
    // would.
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Converts the local point once, then behaves exactly like SendMouseAt.
    SendMouseAt(w, type, w->mapToGlobal(local), button, buttons);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Command dispatch and reflection

namespace {

// The reflected BN_CLICKED handler consumes the click, so the parent's ON_BN_CLICKED entry for
// this button's id never runs.
class CReflectButton : public CButton {
public:
    int m_nReflected = 0;

protected:
    afx_msg void OnReflectedClick() { ++m_nReflected; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &CReflectButton::OnReflectedClick)
END_MESSAGE_MAP()

class CCommandWnd : public CWnd {
public:
    // m_clicks records which parent handler ran, by control id; m_range records each id the range
    // handler received.
    std::vector<int> m_clicks;
    std::vector<UINT> m_range;
    int m_nEdits = 0;

protected:
    afx_msg void OnPlain() { m_clicks.push_back(101); }
    afx_msg void OnReflecting() { m_clicks.push_back(102); }
    afx_msg void OnRange(UINT nID) { m_range.push_back(nID); }
    afx_msg void OnEditChange() { ++m_nEdits; }
    DECLARE_MESSAGE_MAP()
};
// The command range is inclusive, so 200 and 210 match and 211 does not; id 102 is mapped here
// too, which shows reflection stops the parent's entry.
BEGIN_MESSAGE_MAP(CCommandWnd, CWnd)
    ON_BN_CLICKED(101, &CCommandWnd::OnPlain)
    ON_BN_CLICKED(102, &CCommandWnd::OnReflecting)
    ON_COMMAND_RANGE(200, 210, &CCommandWnd::OnRange)
    ON_EN_CHANGE(103, &CCommandWnd::OnEditChange)
END_MESSAGE_MAP()

}  // namespace

TEST(WinUiDialogs, CommandDispatchAndReflection)
{
    CCommandWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"cmd", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
    CButton plain;
    CReflectButton reflecting;
    CEdit edit;
    ASSERT_TRUE(plain.Create(L"Plain", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 40), &parent, 101));
    ASSERT_TRUE(reflecting.Create(L"Self", WS_CHILD | WS_VISIBLE, CRect(100, 10, 180, 40), &parent, 102));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 50, 180, 70), &parent, 103));

    Click(&plain);
    EXPECT_EQ(parent.m_clicks, std::vector<int>{101});
    // The reflecting button handles its own click; the parent never sees it.
    Click(&reflecting);
    EXPECT_EQ(reflecting.m_nReflected, 1);
    EXPECT_EQ(parent.m_clicks, std::vector<int>{101});
    // Commands by id range, sent as WM_COMMAND.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(205, 0), 0);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(211, 0), 0);
    EXPECT_EQ(parent.m_range, std::vector<UINT>{205});
    // Text changes of an edit arrive as EN_CHANGE, from code and from typing.
    edit.SetWindowText(L"abc");
    EXPECT_EQ(parent.m_nEdits, 1);
    QTest::keyClicks(edit.GetWidget(), "de");
    EXPECT_EQ(parent.m_nEdits, 3);
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), L"abcde");
    // A disabled button takes no click.
    plain.EnableWindow(FALSE);
    Click(&plain);
    EXPECT_EQ(parent.m_clicks.size(), 1u);
}

// ------------------------------------------------------------------------------------------------
// Owner-drawn buttons

namespace {

class CStateButton : public CButton {
public:
    // 0xFFFF marks that DrawItem has not run yet, so a zero state later is a real draw.
    UINT m_lastState = 0xFFFF;
    bool m_bHover = false;
    int m_nDraws = 0;
    // Colour priority is pressed over disabled over hover over the normal green, so a hovered
    // button that is pressed draws red.
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override
    {
        ++m_nDraws;
        m_lastState = lpDIS->itemState;
        CDC* dc = CDC::FromHandle(lpDIS->hDC);
        COLORREF face = RGB(0, 128, 0);
        if (lpDIS->itemState & ODS_SELECTED)
            face = RGB(255, 0, 0);
        else if (lpDIS->itemState & ODS_DISABLED)
            face = RGB(128, 128, 128);
        else if (m_bHover)
            face = RGB(0, 0, 255);
        dc->FillSolidRect(&lpDIS->rcItem, face);
    }

protected:
    // Only the first move after a leave sets hover, asks for WM_MOUSELEAVE via TrackMouseEvent and
    // repaints; later moves skip that block while the flag stays set.
    afx_msg void OnMouseMove(UINT nFlags, CPoint point)
    {
        if (!m_bHover) {
            m_bHover = true;
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
            TrackMouseEvent(&tme);
            Invalidate(FALSE);
        }
        CButton::OnMouseMove(nFlags, point);
    }
    // Clears hover and repaints without erasing before the base handler runs; the next mouse move
    // starts tracking again.
    afx_msg void OnMouseLeave()
    {
        m_bHover = false;
        Invalidate(FALSE);
        CButton::OnMouseLeave();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CStateButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

}  // namespace

TEST(WinUiDialogs, OwnerDrawStates)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"od", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CStateButton button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 40), &parent, 300));
    QWidget* w = button.GetWidget();
    // Applies the change, repaints through grab and samples (25,15), the middle of the 50x30
    // button.
    auto colourAfter = [&](const std::function<void()>& change) {
        change();
        QImage img = w->grab().toImage();
        return img.pixelColor(25, 15);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        UINT expectState;
        QColor expectColour;
    };
    // Cases run in order and build on each other's state: "released" stays blue because the
    // pointer is still over the button, and "disabled" comes last since it leaves the button
    // disabled.
    const std::vector<Case> cases = {
        {"normal", [] {}, 0u, QColor(0, 128, 0)},
        {"hover", [&] { SendMouse(w, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton); }, 0u,
         QColor(0, 0, 255)},
        {"pressed", [&] { SendMouse(w, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton); },
         static_cast<UINT>(ODS_SELECTED), QColor(255, 0, 0)},
        {"released", [&] { SendMouse(w, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton); }, 0u,
         QColor(0, 0, 255)},
        {"left",
         [&] {
             // A Qt leave event is what ends hover here; the button must see it as WM_MOUSELEAVE
             // for the colour to go back to green.
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(w, &leave);
         },
         0u, QColor(0, 128, 0)},
        {"disabled", [&] { button.EnableWindow(FALSE); }, static_cast<UINT>(ODS_DISABLED), QColor(128, 128, 128)},
    };
    for (const Case& k : cases) {
        const QColor c = colourAfter(k.change);
        // Only the selected and disabled bits are compared, so a focus bit in the state does not
        // fail a case.
        EXPECT_EQ(button.m_lastState & (ODS_SELECTED | ODS_DISABLED), k.expectState) << k.name;
        EXPECT_EQ(c, k.expectColour) << k.name;
    }
    // The button is re-enabled first because a disabled window cannot take focus.
    button.EnableWindow(TRUE);
    parent.SetForegroundWindow();
    button.SetFocus();
    // Focus arrives through the event loop, so the test pumps until the native focus is the
    // button.
    ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == button.m_hWnd; }));
    // Forces a draw with the current state so m_lastState holds the focused state.
    w->grab();
    EXPECT_EQ(button.m_lastState & (ODS_FOCUS | ODS_SELECTED | ODS_DISABLED), static_cast<UINT>(ODS_FOCUS));
    EXPECT_GT(button.m_nDraws, 5);
}

// ------------------------------------------------------------------------------------------------
// Caption dragging

namespace {

// Same client-to-caption conversion as the demo popup, without any controls of its own.
class CDragWnd : public CWnd {
protected:
    afx_msg LRESULT OnNcHitTest(CPoint point)
    {
        LRESULT hit = CWnd::OnNcHitTest(point);
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDragWnd, CWnd)
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

}  // namespace

TEST(WinUiDialogs, CaptionHitMovesWindowFromFreeSpotsOnly)
{
    CDragWnd popup;
    ASSERT_TRUE(popup.CreateEx(0, nullptr, L"drag", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, 0));
    CStatic label;
    CStatic notifyLabel;
    CButton button;
    CEdit edit;
    ASSERT_TRUE(label.Create(L"label", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), &popup));
    ASSERT_TRUE(notifyLabel.Create(L"link", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 40, 110, 60), &popup));
    ASSERT_TRUE(button.Create(L"button", WS_CHILD | WS_VISIBLE, CRect(150, 10, 250, 40), &popup, 1));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(150, 50, 250, 70), &popup, 2));
    CButton group;
    ASSERT_TRUE(group.Create(L"group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(10, 100, 280, 190), &popup, 3));

    struct Case {
        const char* name;
        CWnd* target;  // where the press lands
        QPoint at;
        bool moves;
    };
    // The expected results: presses on free space, a plain static or a group box drag the popup,
    // while a static with SS_NOTIFY, a button or an edit keep the press.
    const std::vector<Case> cases = {
        {"free spot", &popup, QPoint(150, 150), true},
        {"plain static", &label, QPoint(20, 10), true},
        {"notify static", &notifyLabel, QPoint(20, 10), false},
        {"button", &button, QPoint(20, 10), false},
        {"edit", &edit, QPoint(20, 10), false},
        {"group box", &group, QPoint(100, 40), true},
    };
    // Each case drags by (30,20) in two moves; a moving case must shift the window by exactly that
    // offset, and a fixed one must leave its rectangle unchanged.
    for (const Case& k : cases) {
        CRect before;
        popup.GetWindowRect(&before);
        QWidget* w = k.target->GetWidget();
        const QPoint start = w->mapToGlobal(k.at);
        SendMouseAt(w, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // The intermediate move makes the drag follow more than one step, so a move computed from
        // a stale local point would end in the wrong place.
        SendMouseAt(w, QEvent::MouseMove, start + QPoint(15, 7), Qt::NoButton, Qt::LeftButton);
        SendMouseAt(w, QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        SendMouseAt(w, QEvent::MouseButtonRelease, start + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
        CRect after;
        popup.GetWindowRect(&after);
        if (k.moves) {
            EXPECT_EQ(after.left - before.left, 30) << k.name;
            EXPECT_EQ(after.top - before.top, 20) << k.name;
            // An unchanged width shows the press moved the window rather than resizing it.
            EXPECT_EQ(after.Width(), before.Width()) << k.name;
        } else {
            EXPECT_EQ(after, before) << k.name << " moved by " << after.left - before.left << ","
                                     << after.top - before.top;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Modal dialogs

namespace {

class CTestDialog : public CDialog {
public:
    // Defaults to the modal template; a parent passed here becomes the dialog's owner.
    explicit CTestDialog(CWnd* parent = nullptr, UINT id = IDD_TEST_MODAL) : CDialog(id, parent) {}
    std::function<void(CTestDialog*)> m_onInit;
    int m_nInits = 0;
    // The base runs first so the controls exist before m_onInit uses them; m_nInits lets tests
    // check init ran exactly once.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        ++m_nInits;
        if (m_onInit) m_onInit(this);
        return TRUE;
    }
};

// Runs fn on the UI thread once the current modal loop is running.
void Later(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

}  // namespace

TEST(WinUiDialogs, ModalDialogReturnsItsCode)
{
    RegisterTestTemplates();
    struct Case {
        const char* name;
        std::function<void(CTestDialog*)> act;
        INT_PTR expect;
    };
    // "ended during init" calls EndDialog before the loop starts, yet DoModal still returns 5 and
    // init runs only once.
    const std::vector<Case> cases = {
        {"ok button", [](CTestDialog* d) { Later([d] { Click(d->GetDlgItem(IDOK)); }); }, IDOK},
        {"cancel button", [](CTestDialog* d) { Later([d] { Click(d->GetDlgItem(IDCANCEL)); }); }, IDCANCEL},
        {"close becomes cancel", [](CTestDialog* d) { Later([d] { d->SendMessage(WM_CLOSE); }); }, IDCANCEL},
        {"end dialog", [](CTestDialog* d) { Later([d] { d->EndDialog(77); }); }, 77},
        {"ended during init", [](CTestDialog* d) { d->EndDialog(5); }, 5},
    };
    for (const Case& k : cases) {
        CTestDialog dlg;
        dlg.m_onInit = k.act;
        EXPECT_EQ(dlg.DoModal(), k.expect) << k.name;
        // DoModal destroys the window before returning, so m_hWnd is null in every case.
        EXPECT_EQ(dlg.m_hWnd, nullptr) << k.name;
        EXPECT_EQ(dlg.m_nInits, 1) << k.name;
    }
}

TEST(WinUiDialogs, NestedModalsDisableTheirOwnerWithoutGreying)
{
    RegisterTestTemplates();
    CTestDialog outer;
    INT_PTR innerResult = 0;
    bool ownerDisabledDuringInner = false;
    bool ownerWidgetStillEnabled = false;
    bool ownerEnabledAfterInner = false;
    outer.m_onInit = [&](CTestDialog* o) {
        // Runs inside the outer loop and opens the inner dialog with the outer one as parent, so
        // the inner's own Later runs inside the inner loop.
        Later([&, o] {
            CTestDialog inner(o);
            inner.m_onInit = [&](CTestDialog* in) {
                Later([&, in, o] {
                    // The owner is disabled as a window while its Qt widget stays enabled, which
                    // is what keeps it from being drawn greyed.
                    ownerDisabledDuringInner = !o->IsWindowEnabled();
                    ownerWidgetStillEnabled = o->GetWidget()->isEnabled();
                    Click(in->GetDlgItem(IDCANCEL));
                });
            };
            innerResult = inner.DoModal();
            // Checked after the inner DoModal returns, then OK on the outer ends the outer loop.
            ownerEnabledAfterInner = o->IsWindowEnabled() != FALSE;
            Click(o->GetDlgItem(IDOK));
        });
    };
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_TRUE(ownerDisabledDuringInner);
    EXPECT_TRUE(ownerWidgetStillEnabled);
    EXPECT_TRUE(ownerEnabledAfterInner);
}

// A dialog ended while it cannot return yet (a dialog opened after its end runs in its loop) leaves the
// screen at once, and the later dialog is owned by the one under it, not by the ended one.
TEST(WinUiDialogs, AnEndedDialogGoesAtOnceAndOwnsNoLaterDialog)
{
    RegisterTestTemplates();
    CTestDialog outer;
    bool endedShownMeanwhile = true;
    QWidget *laterOwner = nullptr, *outerWidget = nullptr;
    INT_PTR endedResult = 0;
    outer.m_onInit = [&](CTestDialog* o) {
        outerWidget = o->GetWidget();
        Later([&, o] {
            CTestDialog ended;
            ended.m_onInit = [&](CTestDialog* e) {
                Later([&, e] {
                    // The later dialog is opened inside the ended dialog's loop, so that DoModal
                    // cannot return until the later one closes; the test expects it hidden
                    // meanwhile, and the later dialog parented to the outer one.
                    e->EndDialog(IDOK);
                    CTestDialog later;
                    later.m_onInit = [&](CTestDialog* l) {
                        Later([&, e, l] {
                            endedShownMeanwhile = e->IsWindowVisible() != FALSE;
                            laterOwner = l->GetWidget()->parentWidget();
                            Click(l->GetDlgItem(IDCANCEL));
                        });
                    };
                    later.DoModal();
                });
            };
            endedResult = ended.DoModal();
            Click(o->GetDlgItem(IDOK));
        });
    };
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(endedResult, IDOK);
    EXPECT_FALSE(endedShownMeanwhile);
    EXPECT_EQ(laterOwner, outerWidget);
}

TEST(WinUiDialogs, EndModalLoopsEndsEveryLoopDownToTheOutermost)
{
    RegisterTestTemplates();
    // What stands on top of two nested dialogs when the program must end: each answers as its user's
    // cancel would, and every loop below it ends too.
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 10, L"Ten");
    bool thirdUp = false;
    // True while the application's active modal widget is a QMessageBox.
    auto messageBoxUp = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; };
    struct Case {
        const char* name;
        std::function<int(CWnd*)> open;
        std::function<bool()> shown;
        int expect;
    };
    // What each closed top item is expected to report: a dismissed TPM_RETURNCMD menu returns 0,
    // each box its cancel-like answer, and the third dialog IDCANCEL.
    const Case cases[] = {
        {"popup menu", [&](CWnd* owner) { return static_cast<int>(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, owner)); },
         [] { return QApplication::activePopupWidget() != nullptr; }, 0},
        {"OK/Cancel box", [](CWnd*) { return AfxMessageBox(L"Sure?", MB_OKCANCEL); }, messageBoxUp, IDCANCEL},
        {"Yes/No box", [](CWnd*) { return AfxMessageBox(L"Delete?", MB_YESNO); }, messageBoxUp, IDNO},
        {"a third dialog",
         [&](CWnd* owner) {
             CTestDialog third(owner);
             third.m_onInit = [&](CTestDialog*) { thirdUp = true; };
             return static_cast<int>(third.DoModal());
         },
         [&] { return thirdUp; }, IDCANCEL},
    };
    for (const Case& k : cases) {
        int top = -1;
        INT_PTR inner = -1;
        CTestDialog outer;
        outer.m_onInit = [&](CTestDialog* o) {
            Later([&, o] {
                CTestDialog in(o);
                in.m_onInit = [&](CTestDialog* d) {
                    Later([&, d] {
                        // Started before open because open blocks in its own loop; the timer polls
                        // every 10 ms until the item is shown, then ends all modal loops.
                        auto* poll = new QTimer;
                        poll->setInterval(10);
                        QObject::connect(poll, &QTimer::timeout, poll, [poll, &k] {
                            if (!k.shown()) return;
                            // deleteLater is used because the timer is still running its own slot
                            // and cannot be deleted inside it.
                            poll->deleteLater();
                            poll->stop();
                            AfxEndModalLoops();
                        });
                        poll->start();
                        // Holds what the top item returned once AfxEndModalLoops closed it.
                        top = k.open(d);
                    });
                };
                inner = in.DoModal();
            });
        };
        // Both dialogs below the top item end as cancelled, whatever kind of item was on top.
        EXPECT_EQ(outer.DoModal(), IDCANCEL) << k.name;
        EXPECT_EQ(inner, IDCANCEL) << k.name;
        EXPECT_EQ(top, k.expect) << k.name;
    }
}

namespace {
// A window that counts the presses it gets.
class CPressCounter : public CWnd {
public:
    int m_nPresses = 0;
    afx_msg void OnLButtonDown(UINT, CPoint) { ++m_nPresses; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPressCounter, CWnd)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A click as the window system delivers it, through Qt's modal blocking.
void SystemClick(CWnd& wnd)
{
    QWindow* window = wnd.GetWidget()->window()->windowHandle();
    const QPoint at = wnd.GetWidget()->mapTo(wnd.GetWidget()->window(), QPoint(5, 5));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
}
}  // namespace

TEST(WinUiDialogs, ModalDialogBlocksItsOwnerOnlyAndTakesTheMouse)
{
    RegisterTestTemplates();
    CPressCounter owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    // A capture held when the dialog opens (a hover or drag left over) must not keep its clicks.
    owner.SetCapture();
    CPressCounter loose;
    // Starts as a non-null marker so the check below proves it was overwritten with null.
    HWND captureInDialog = reinterpret_cast<HWND>(1);
    bool outerBlockedByInner = false;
    CTestDialog dlg(&owner);
    dlg.m_onInit = [&](CTestDialog* d) {
        Later([&, d] {
            captureInDialog = ::GetCapture();
            // A window without an owner, opened while the dialog runs (a popup beside it): usable,
            // as only the dialog's owner is blocked.
            ASSERT_TRUE(loose.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 300, 0, 100, 100, nullptr, 0));
            // The expected counts are one press for the unowned window and none for the blocked
            // owner.
            SystemClick(loose);
            SystemClick(owner);
            // A dialog without a parent opened from this one is owned by it and blocks it.
            CTestDialog inner;
            inner.m_onInit = [&, d](CTestDialog* in) {
                Later([&, d, in] {
                    outerBlockedByInner = !d->IsWindowEnabled();
                    in->EndDialog(IDCANCEL);
                });
            };
            inner.DoModal();
            // Reached only after the inner DoModal returns; ending with IDOK is what the outer
            // DoModal then returns.
            d->EndDialog(IDOK);
        });
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(captureInDialog, nullptr);
    EXPECT_EQ(loose.m_nPresses, 1);
    EXPECT_EQ(owner.m_nPresses, 0);
    EXPECT_TRUE(outerBlockedByInner);
    loose.DestroyWindow();
    owner.DestroyWindow();
}

TEST(WinUiDialogs, DialogKeyboardEnterEscAndTab)
{
    RegisterTestTemplates();
    auto runWithKeys = [](std::function<void(CTestDialog*)> keys) {
        CTestDialog dlg;
        dlg.m_onInit = [keys](CTestDialog* d) { Later([d, keys] { keys(d); }); };
        return dlg.DoModal();
    };
    // Sends the key to Qt's current focus widget; the ASSERT only returns from this lambda.
    auto keyToFocus = [](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
    };
    EXPECT_EQ(runWithKeys([&](CTestDialog*) { keyToFocus(Qt::Key_Escape); }), IDCANCEL);
    EXPECT_EQ(runWithKeys([&](CTestDialog*) { keyToFocus(Qt::Key_Return); }), IDOK);
    // Tab walks the tab stops in template order, Shift+Tab goes back; Enter on a focused push
    // button presses that button.
    std::vector<int> order;
    // Expected walk: initial focus on the name edit, four Tabs go count, OK, Cancel and wrap to
    // name, Shift+Tab goes back to Cancel, then Return on a focused Cancel ends with IDCANCEL
    // rather than the default OK.
    EXPECT_EQ(runWithKeys([&](CTestDialog* d) {
                  order.push_back(CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
                  for (int i = 0; i < 4; ++i) {
                      keyToFocus(Qt::Key_Tab);
                      order.push_back(CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
                  }
                  keyToFocus(Qt::Key_Tab, Qt::ShiftModifier);
                  order.push_back(CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
                  d->GotoDlgCtrl(d->GetDlgItem(IDCANCEL));
                  keyToFocus(Qt::Key_Return);
              }),
              IDCANCEL);
    EXPECT_EQ(order, (std::vector<int>{IDC_NAME, IDC_COUNT, IDOK, IDCANCEL, IDC_NAME, IDCANCEL}));
}

// ------------------------------------------------------------------------------------------------
// Data exchange

namespace {

// Exchange order matters: each DDV call follows its DDX call, so a failed check is reported
// against that control, and saving stops at the first failure.
class CDataDialog : public CDialog {
public:
    CDataDialog() : CDialog(IDD_TEST_DATA) {}
    CString m_strName;
    int m_nCount = 0;
    UINT m_nSize = 0;
    // An int, as DDX_Check stores the check state (0 or 1) in one.
    int m_bFlag = 0;
    CStatic m_label;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_LABEL, m_label);
        DDX_Text(pDX, IDC_NAME, m_strName);
        // When loading it sets the edit's text limit to 5; when saving it rejects longer text with
        // a message box.
        DDV_MaxChars(pDX, m_strName, 5);
        DDX_Text(pDX, IDC_COUNT, m_nCount);
        // Range is inclusive, so -100 and 100 pass and 101 fails.
        DDV_MinMaxInt(pDX, m_nCount, -100, 100);
        // Unsigned exchange, so a negative entry such as -1 fails with its own message.
        DDX_Text(pDX, IDC_SIZE, m_nSize);
        DDX_Check(pDX, IDC_FLAG, m_bFlag);
    }
};

}  // namespace

TEST(WinUiDialogs, UpdateDataTable)
{
    RegisterTestTemplates();
    CDataDialog dlg;
    dlg.m_strName = L"ab";
    dlg.m_nCount = 7;
    dlg.m_nSize = 3;
    dlg.m_bFlag = 1;
    // Creating the dialog loads the member values into the controls and subclasses the label, as
    // checked below.
    ASSERT_TRUE(dlg.Create(IDD_TEST_DATA, nullptr));
    // Loading puts the values into the controls and subclasses the label.
    CString s;
    dlg.GetDlgItemText(IDC_COUNT, s);
    EXPECT_STREQ(s.GetString(), L"7");
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_FLAG), 1u);
    EXPECT_EQ(dlg.m_label.GetSafeHwnd(), dlg.GetDlgItem(IDC_LABEL)->GetSafeHwnd());
    EXPECT_EQ(dlg.GetDlgItem(IDC_LABEL), &dlg.m_label);
    // The name box is limited to 5 characters by DDV_MaxChars on load.
    EXPECT_EQ(static_cast<CEdit*>(dlg.GetDlgItem(IDC_NAME))->GetLimitText(), 5u);

    struct Row {
        const wchar_t* name;
        const wchar_t* count;
        const wchar_t* size;
        bool ok;
        int count_value;
        UINT size_value;
        const wchar_t* message;
        int failed_control;
    };
    // Leading and trailing spaces are accepted ("  -7 " gives -7); trailing letters, an empty
    // field and a value too large for int all fail as non-integers; each name is within the
    // 5-character limit.
    const Row rows[] = {
        {L"abc", L"42", L"9", true, 42, 9u, nullptr, 0},
        {L"abc", L"  -7 ", L"0", true, -7, 0u, nullptr, 0},
        {L"abc", L"12abc", L"1", false, 0, 0, L"Please enter an integer.", IDC_COUNT},
        {L"abc", L"", L"1", false, 0, 0, L"Please enter an integer.", IDC_COUNT},
        {L"abc", L"99999999999", L"1", false, 0, 0, L"Please enter an integer.", IDC_COUNT},
        {L"abc", L"101", L"1", false, 0, 0, L"Enter an integer between -100 and 100.", IDC_COUNT},
        {L"abc", L"5", L"-1", false, 0, 0, L"Please enter a positive integer.", IDC_SIZE},
    };
    for (const Row& r : rows) {
        // A new catcher per row, so texts holds only this row's boxes.
        BoxCatcher boxes;
        dlg.SetDlgItemText(IDC_NAME, r.name);
        dlg.SetDlgItemText(IDC_COUNT, r.count);
        dlg.SetDlgItemText(IDC_SIZE, r.size);
        // Saving stops at the first failing field, so a failed row shows exactly one box.
        const BOOL ok = dlg.UpdateData(TRUE);
        EXPECT_EQ(ok != FALSE, r.ok) << std::string(QString::fromWCharArray(r.count).toUtf8());
        if (r.ok) {
            EXPECT_EQ(dlg.m_nCount, r.count_value);
            EXPECT_EQ(dlg.m_nSize, r.size_value);
            EXPECT_TRUE(boxes.texts.empty());
        } else {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], r.message);
        }
    }
    // A text over the limit fails with the framework's message (set past the box's own limit).
    {
        BoxCatcher boxes;
        // A limit of 0 lifts the edit's own limit, so "toolong" fits in the box and it is
        // DDV_MaxChars that rejects it.
        dlg.SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 0, 0);
        dlg.SetDlgItemText(IDC_NAME, L"toolong");
        dlg.SetDlgItemText(IDC_COUNT, L"1");
        dlg.SetDlgItemText(IDC_SIZE, L"1");
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], L"Enter no more than 5 characters.");
    }
    // The check box round trip.
    dlg.SetDlgItemText(IDC_NAME, L"ok");
    dlg.CheckDlgButton(IDC_FLAG, 0);
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_bFlag, 0);
    EXPECT_STREQ(dlg.m_strName.GetString(), L"ok");
    dlg.DestroyWindow();
}

namespace {

// An edit that refuses the letter x, the way the program's filtered edits do.
class CNoXEdit : public CEdit {
protected:
    // A typed 'x' is dropped before the base handler runs, so it never reaches the text; every
    // other character goes through unchanged.
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        if (nChar == 'x') return;
        CEdit::OnChar(nChar, nRepCnt, nFlags);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNoXEdit, CEdit)
    ON_WM_CHAR()
END_MESSAGE_MAP()

}  // namespace

TEST(WinUiDialogs, EditStylesAndCharacterFilter)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
    CNoXEdit filtered;
    ASSERT_TRUE(filtered.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 100, 20), &parent, 1));
    QTest::keyClicks(filtered.GetWidget(), "axbx");
    CString text;
    filtered.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), L"ab");
    // Keys without characters still reach the control (the cursor moves, Backspace deletes).
    QTest::keyClick(filtered.GetWidget(), Qt::Key_Backspace);
    filtered.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), L"a");

    struct Case {
        const char* name;
        DWORD style;
        const char* typed;
        const wchar_t* expect;
        UINT limit;
    };
    const Case cases[] = {
        {"digits only", ES_NUMBER, "1a2b3", L"123", 0},
        {"length limit", 0, "abcdef", L"abc", 3},
        {"read-only", ES_READONLY, "abc", L"", 0},
        {"password keeps text", ES_PASSWORD, "pw", L"pw", 0},
    };
    // Each case gets a fresh id for a new edit, which is destroyed at the end of its iteration.
    UINT id = 10;
    for (const Case& k : cases) {
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | k.style, CRect(0, 30, 100, 50), &parent, id++));
        // A limit of 0 in the table means no limit is set; with 3, typing "abcdef" keeps "abc".
        if (k.limit != 0) edit.SetLimitText(k.limit);
        QTest::keyClicks(edit.GetWidget(), k.typed);
        edit.GetWindowText(text);
        EXPECT_STREQ(text.GetString(), k.expect) << k.name;
        edit.DestroyWindow();
    }
    // Multi-line edits hand out CR LF line ends.
    CEdit multi;
    ASSERT_TRUE(multi.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 60, 200, 120), &parent, 50));
    // Text is set with CR LF and expected back unchanged, with two lines.
    multi.SetWindowText(L"one\r\ntwo");
    multi.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), L"one\r\ntwo");
    EXPECT_EQ(multi.GetLineCount(), 2);
}

namespace {

// Records every colour request as (control id, kind), sets dark blue text and always returns the
// same pink brush.
class CColourParent : public CWnd {
public:
    std::vector<std::pair<int, UINT>> m_asked;  // control id, kind
    CBrush m_brush{RGB(255, 220, 220)};

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        // A request without a control window is recorded with id 0.
        m_asked.emplace_back(pWnd != nullptr ? pWnd->GetDlgCtrlID() : 0, nCtlColor);
        pDC->SetTextColor(RGB(0, 0, 160));
        return m_brush;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourParent, CWnd)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

}  // namespace

TEST(WinUiDialogs, ControlsAskTheirParentForColours)
{
    CColourParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
    CEdit normal, readOnly;
    CStatic label;
    CButton check;
    ASSERT_TRUE(normal.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 100, 20), &parent, 1));
    ASSERT_TRUE(readOnly.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY, CRect(0, 30, 100, 50), &parent, 2));
    ASSERT_TRUE(label.Create(L"x", WS_CHILD | WS_VISIBLE, CRect(0, 60, 100, 80), &parent, 3));
    ASSERT_TRUE(check.Create(L"c", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 90, 100, 110), &parent, 4));
    struct Case {
        CWnd* control;
        int id;
        UINT kind;
    };
    // Read-only edits, statics and check boxes ask with the static kind.
    const Case cases[] = {
        {&normal, 1, CTLCOLOR_EDIT},
        {&readOnly, 2, CTLCOLOR_STATIC},
        {&label, 3, CTLCOLOR_STATIC},
        {&check, 4, CTLCOLOR_STATIC},
    };
    for (const Case& k : cases) {
        parent.m_asked.clear();
        // Grabbing makes the control paint, and painting is what asks the parent; the list is
        // cleared first so only this control's requests count.
        const QImage img = k.control->GetWidget()->grab().toImage();
        ASSERT_FALSE(parent.m_asked.empty()) << k.id;
        // Only the last request is compared, as a paint may ask more than once.
        EXPECT_EQ(parent.m_asked.back(), std::make_pair(k.id, k.kind)) << k.id;
        if (k.control == &normal) {
            // The edit's own background takes the brush.
            EXPECT_EQ(k.control->GetWidget()->palette().color(QPalette::Base), QColor(255, 220, 220));
            EXPECT_EQ(k.control->GetWidget()->palette().color(QPalette::Text), QColor(0, 0, 160));
        }
        if (k.control == &label) {
            // (90,15) lies right of the one-letter text inside the 100x20 label, so it shows the
            // brush.
            EXPECT_EQ(img.pixelColor(90, 15), QColor(255, 220, 220));
        }
    }
}

TEST(WinUiDialogs, BitmapStaticDrawsItsBitmap)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    // The bitmap is compatible with the memory DC, selected only to be filled, then deselected so
    // the statics can use it.
    HBITMAP bmp = CreateCompatibleBitmap(mem, 10, 10);
    HGDIOBJ old = mem.SelectObject(bmp);
    mem.FillSolidRect(0, 0, 10, 10, RGB(200, 0, 200));
    mem.SelectObject(old);
    CStatic plain, centred;
    ASSERT_TRUE(plain.Create(L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, 0, 40, 40), &parent, 1));
    ASSERT_TRUE(
        centred.Create(L"", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE, CRect(50, 0, 90, 40), &parent, 2));
    // The first SetBitmap returns the previous bitmap, which is none yet.
    EXPECT_EQ(plain.SetBitmap(bmp), nullptr);
    centred.SetBitmap(bmp);
    EXPECT_EQ(plain.GetBitmap(), bmp);
    const QImage a = plain.GetWidget()->grab().toImage();
    const QImage b = centred.GetWidget()->grab().toImage();
    // The plain static draws the 10x10 bitmap at the top-left, so (2,2) is magenta; centred in
    // 40x40 it spans 15 to 25, so (20,20) is magenta and (2,2) is not.
    EXPECT_EQ(a.pixelColor(2, 2), QColor(200, 0, 200));
    EXPECT_NE(a.pixelColor(20, 20), QColor(200, 0, 200));
    EXPECT_EQ(b.pixelColor(20, 20), QColor(200, 0, 200));
    EXPECT_NE(b.pixelColor(2, 2), QColor(200, 0, 200));
    DeleteObject(bmp);
}

namespace {

// Reflects notification code -5 to itself and returns 9 as the notification's result.
class CNotifyChild : public CWnd {
public:
    int m_nReflected = 0;

protected:
    // The value written to pResult becomes the return value of the parent's SendMessage.
    afx_msg void OnReflected(NMHDR*, LRESULT* pResult)
    {
        ++m_nReflected;
        *pResult = 9;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNotifyChild, CWnd)
    ON_NOTIFY_REFLECT(static_cast<UINT>(-5), &CNotifyChild::OnReflected)
END_MESSAGE_MAP()

class CNotifyParent : public CWnd {
public:
    std::vector<UINT> m_codes;

protected:
    // Handles codes -5 and -6 from control ids 1 to 10, records each code and returns 1.
    afx_msg void OnAny(UINT, NMHDR* hdr, LRESULT* pResult)
    {
        m_codes.push_back(hdr->code);
        *pResult = 1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNotifyParent, CWnd)
    ON_NOTIFY_RANGE(static_cast<UINT>(-5), 1, 10, &CNotifyParent::OnAny)
    ON_NOTIFY_RANGE(static_cast<UINT>(-6), 1, 10, &CNotifyParent::OnAny)
END_MESSAGE_MAP()

}  // namespace

TEST(WinUiDialogs, NotifyReflectionComesFirst)
{
    CNotifyParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    CNotifyChild child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 10, 10), &parent, 4));
    // NMHDR fields are sender window, sender id and code; id 4 falls inside the parent's 1 to 10
    // range.
    NMHDR reflected{child.m_hWnd, 4, static_cast<UINT>(-5)};
    // The child's reflected handler runs first and consumes the notification: the result is its 9
    // and the parent's map records nothing.
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 4, reinterpret_cast<LPARAM>(&reflected)), 9);
    EXPECT_EQ(child.m_nReflected, 1);
    EXPECT_TRUE(parent.m_codes.empty());
    // A code the child does not reflect reaches the parent's map.
    NMHDR other{child.m_hWnd, 4, static_cast<UINT>(-6)};
    // Code -6 has no reflect entry, so the parent's range handler runs and the result is its 1.
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 4, reinterpret_cast<LPARAM>(&other)), 1);
    EXPECT_EQ(parent.m_codes, std::vector<UINT>{static_cast<UINT>(-6)});
}
