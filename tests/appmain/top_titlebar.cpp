// Title bar: tabs, the window buttons' places, maximise and restore by double click, dragging only a
// window that is not maximised, the title, and the main menu.

#include <QApplication>
#include <QMenu>

#include <functional>

#include <gtest/gtest.h>

#include "../appviews/filetype_env.h"
#include "ConfigDlg.h"
#include "DlgTop.h"
#include "max_glyph.h"
#include "config_driver.h"
#include "Shots.h"
#include "WindowMessages.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

class TitleBar : public ::testing::Test {
protected:
    void Make(const wchar_t* title)
    {
        // Written before the bar is created. The bar shows this title and puts it on the host.
        WritePrivateProfileStringW(L"APP", L"title", title, CSetting::GetIniPath());
        // Starts with "old text" so the title checks prove the bar replaced it.
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"old text", WS_POPUP | WS_VISIBLE, 100, 100, 900, 600, nullptr, 0));
        ASSERT_TRUE(top.Create(CDlgTop::IDD, &host));
        // The 900-wide bar fixes the button places checked in LayoutTabsAndTitle.
        top.MoveWindow(0, 0, 900, 60);
        top.ShowWindow(SW_SHOW);
        filepage::Pump();
    }
    void TearDown() override
    {
        top.DestroyWindow();
        host.DestroyWindow();
    }
    CRect RectOf(int id)
    {
        CRect rc;
        top.GetButton(id).GetWindowRect(&rc);
        top.ScreenToClient(&rc);
        return rc;
    }
    CRect HostRect()
    {
        CRect rc;
        host.GetWindowRect(&rc);
        return rc;
    }
    void Drag(QPoint from, QPoint to)
    {
        filepage::Mouse(top, QEvent::MouseButtonPress, from);
        QWidget* w = top.GetWidget();
        // Sent directly with the left button held and a matching screen position, since the move
        // follows the screen position.
        QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        filepage::Mouse(top, QEvent::MouseButtonRelease, to);
        filepage::Pump(30);
    }

    // Declared first, so it is built before host and top and destroyed after them.
    Env env;
    CRecorder host;
    CDlgTop top;
};

}  // namespace

TEST_F(TitleBar, TheMaximiseButtonOffersToRestoreOnlyAMaximisedWindow)
{
    // Maximised before the bar exists, as at a start that restores a maximised window.
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, 100, 100, 900, 600, nullptr, 0));
    host.ShowWindow(SW_SHOWMAXIMIZED);
    // Maximising finishes some time later, so the test pumps until the host reports it.
    ASSERT_TRUE(PumpUntil([&] { return host.IsZoomed() != FALSE; }));
    ASSERT_TRUE(top.Create(CDlgTop::IDD, &host));
    top.MoveWindow(0, 0, 900, 60);
    top.ShowWindow(SW_SHOW);
    filepage::Pump();
    CWnd& button = top.GetButton(CDlgTop::IDC_MAX);
    // The button shows the restore glyph from the start, because the host was already maximised.
    EXPECT_TRUE(ShowsRestoreGlyph(button));
    WriteShot(top.GetWidget(), "titlebar-maximised.png");

    // The button's own clicks (changes from outside reach the bar through the main window's size).
    const struct {
        const char* what;
        std::function<void()> act;
        bool maximised;
    } steps[] = {
        {"button restores", [&] { filepage::Click(button, QPoint(7, 7)); }, false},
        {"button maximises", [&] { filepage::Click(button, QPoint(7, 7)); }, true},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        st.act();
        ASSERT_TRUE(PumpUntil([&] { return (host.IsZoomed() != FALSE) == st.maximised; }));
        filepage::Pump();
        EXPECT_EQ(ShowsRestoreGlyph(button), st.maximised);
    }
    filepage::Click(button, QPoint(7, 7));
    ASSERT_TRUE(PumpUntil([&] { return host.IsZoomed() == FALSE; }));
    filepage::Pump();
    WriteShot(top.GetWidget(), "titlebar-normal.png");
}

TEST_F(TitleBar, LayoutTabsAndTitle)
{
    Make(L"Fleet Player");
    // Tabs are 131 wide with 3 between them. From the right, close, max, min and menu are each 14
    // wide with 5 between, so close at 882..896 leaves a 4-pixel margin to 900.
    EXPECT_EQ(RectOf(CDlgTop::IDC_TAB_FILE), CRect(200, 16, 331, 60));
    EXPECT_EQ(RectOf(CDlgTop::IDC_TAB_VIDEO), CRect(334, 16, 465, 60));
    EXPECT_EQ(RectOf(CDlgTop::IDC_CLOSE), CRect(882, 5, 896, 19));
    EXPECT_EQ(RectOf(CDlgTop::IDC_MAX), CRect(863, 5, 877, 19));
    EXPECT_EQ(RectOf(CDlgTop::IDC_MIN), CRect(844, 5, 858, 19));
    EXPECT_EQ(RectOf(CDlgTop::IDC_MENU), CRect(825, 5, 839, 19));
    EXPECT_EQ(top.GetTitle(), CString(L"Fleet Player"));
    CString text;
    host.GetWindowText(text);
    EXPECT_EQ(text, CString(L"Fleet Player"));
    ASSERT_NE(top.GetLogo(), nullptr);
    EXPECT_TRUE(top.GetLogo()->IsValid());
    EXPECT_EQ(top.GetButton(CDlgTop::IDC_TAB_FILE).GetText(), LangString(11115));

    filepage::Click(top.GetButton(CDlgTop::IDC_TAB_VIDEO), QPoint(60, 20));
    // The tab click tells the host through WM_PAGE_SWITCH, whose wParam is 1114 for the video tab
    // and 1113 for the file tab.
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_PAGE_SWITCH) == 1; }));
    EXPECT_EQ(host.Last(WM_PAGE_SWITCH).first, 1114u);
    EXPECT_TRUE(top.GetButton(CDlgTop::IDC_TAB_VIDEO).IsSelected());
    EXPECT_FALSE(top.GetButton(CDlgTop::IDC_TAB_FILE).IsSelected());
    // Calling the handler directly sends the same message as a click.
    top.OnFileTab();
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_PAGE_SWITCH) == 2; }));
    EXPECT_EQ(host.Last(WM_PAGE_SWITCH).first, 1113u);
    EXPECT_TRUE(top.GetButton(CDlgTop::IDC_TAB_FILE).IsSelected());
    WriteShot(top.GetWidget(), "top_titlebar.png");

    filepage::Click(top.GetButton(CDlgTop::IDC_CLOSE), QPoint(7, 7));
    // The close button only asks the host to close, through WM_CLOSE.
    EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_CLOSE) == 1; }));
}

// Without a title of the settings' the bar paints none, and the window (as task bars and window lists
// name it) is called by the program's title in the chosen language.
TEST_F(TitleBar, EmptyTitleNamesTheWindowByTheProgramsTitle)
{
    // An empty title in the ini.
    Make(L"");
    EXPECT_TRUE(top.GetTitle().IsEmpty());
    CString text;
    host.GetWindowText(text);
    EXPECT_FALSE(LangString(10005).IsEmpty());
    EXPECT_EQ(text, LangString(10005));
    EXPECT_EQ(host.GetWidget()->windowTitle().toStdWString(), LangString(10005).GetString());
}

TEST_F(TitleBar, DoubleClickMaximisesAndRestoresAndOnlyANormalWindowIsDragged)
{
    Make(L"Fleet Player");
    ASSERT_FALSE(host.IsZoomed());
    const CRect before = HostRect();
    // A normal window moves by the pointer's delta: (50, 20) here.
    Drag(QPoint(120, 30), QPoint(170, 50));
    const CRect moved = HostRect();
    EXPECT_EQ(moved.left - before.left, 50);
    EXPECT_EQ(moved.top - before.top, 20);
    EXPECT_FALSE(top.IsDragging());

    filepage::DoubleClick(top, QPoint(120, 30));
    ASSERT_TRUE(PumpUntil([&] { return host.IsZoomed() != FALSE; }));
    const CRect maxRect = HostRect();
    // A drag of (80, 50) leaves a maximised window in place and still maximised.
    Drag(QPoint(120, 30), QPoint(200, 80));  // maximised: no drag
    EXPECT_EQ(HostRect(), maxRect);
    EXPECT_TRUE(host.IsZoomed());

    filepage::DoubleClick(top, QPoint(120, 30));
    ASSERT_TRUE(PumpUntil([&] { return host.IsZoomed() == FALSE; }));
    // The maximise button does the same.
    filepage::Click(top.GetButton(CDlgTop::IDC_MAX), QPoint(7, 7));
    EXPECT_TRUE(PumpUntil([&] { return host.IsZoomed() != FALSE; }));
}

// Under a window manager the window reaches its new place some time after each move, and the pointer
// moves before then carry points relative to its old place: the window still follows the pointer's
// screen position, not twice its way.
TEST_F(TitleBar, ADragFollowsThePointerWhileTheWindowManagerLags)
{
    Make(L"Fleet Player");
    const CRect before = HostRect();
    const QPoint from(120, 30);
    QWidget* w = top.GetWidget();
    const QPoint start = w->mapToGlobal(from);
    filepage::Mouse(top, QEvent::MouseButtonPress, from);
    // Each move uses the same press point plus the delta in the bar's coordinates, as if the
    // window had not moved yet. The host must still move by exactly (25, 10) times step.
    for (int step = 1; step <= 3; ++step) {
        const QPoint by(25 * step, 10 * step);
        QMouseEvent move(QEvent::MouseMove, from + by, start + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        EXPECT_EQ(HostRect().left - before.left, by.x()) << "step " << step;
        EXPECT_EQ(HostRect().top - before.top, by.y()) << "step " << step;
    }
    // The release at a total of (75, 30) leaves the window there and ends the drag.
    QMouseEvent release(QEvent::MouseButtonRelease, from + QPoint(75, 30), start + QPoint(75, 30), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    filepage::Pump(30);
    EXPECT_EQ(HostRect().left - before.left, 75);
    EXPECT_EQ(HostRect().top - before.top, 30);
    EXPECT_FALSE(top.IsDragging());
}

TEST_F(TitleBar, MainMenu)
{
    Make(L"Fleet Player");
    CMenu menu;
    ASSERT_TRUE(top.BuildMainMenu(menu));
    std::vector<UINT> ids;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        ids.push_back(menu.GetMenuItemID(i));
    // Six items means the user-management entry is present. It goes right after the settings
    // entry, and 0 marks a separator.
    const bool admin = ids.size() == 6;
    std::vector<UINT> expected = {CDlgTop::ID_CONFIG, 0, CDlgTop::ID_STATUS_SETUP, 0, CDlgTop::ID_ABOUT};
    if (admin) expected.insert(expected.begin() + 1, CDlgTop::ID_USERMGR);
    EXPECT_EQ(ids, expected);
    CString about;
    menu.GetMenuString(CDlgTop::ID_ABOUT, about, MF_BYCOMMAND);
    // The About entry is string 10201, a space, then the title.
    EXPECT_EQ(about, LangString(10201) + L" Fleet Player");
    menu.DestroyMenu();

    // The menu button opens it below itself; a picture of it open.
    DialogScript script;
    // Armed before the click, because the menu opens in its own loop. Closing the popup lets the
    // click return.
    script.When(
        "menu open", [] { return QApplication::activePopupWidget() != nullptr; },
        [&] {
            WriteShot(top.GetWidget(), "top_titlebar_menu_bar.png");
            WriteShot(QApplication::activePopupWidget(), "top_titlebar_menu.png");
            QApplication::activePopupWidget()->close();
        });
    script.Start();
    filepage::Click(top.GetButton(CDlgTop::IDC_MENU), QPoint(7, 7));
    EXPECT_TRUE(PumpUntil([&] { return script.Finished(); }, 30000)) << script.Stuck();
}

TEST_F(TitleBar, SettingsEntryAnnouncesAViewChangeOnlyAfterOK)
{
    Make(L"Fleet Player");
    // Cancel first, then OK. Only OK raises the WM_VIEW_CHANGED count, by one.
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        const size_t before = host.Count(WM_VIEW_CHANGED);
        DialogScript script;
        script.On<CConfigDlg>("settings", [answer](CConfigDlg* d) { ClickItem(d, answer); });
        script.Start();
        // SendMessage returns only after the settings dialog closes, so the script is already
        // finished when checked.
        top.SendMessage(WM_COMMAND, CDlgTop::ID_CONFIG, 0);
        EXPECT_TRUE(script.Finished()) << script.Stuck();
        EXPECT_EQ(host.Count(WM_VIEW_CHANGED) - before, answer == IDOK ? 1u : 0u);
    }
}
