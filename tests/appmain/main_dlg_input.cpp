// The main window's frame driven as a user does: layout, F11 and Esc, the closing questions,
// restore and maximise, page switches and device changes.
#include "KorvaneDlg.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <functional>

#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgTop.h"
#include "max_glyph.h"
#include "DlgCtrlBar.h"
#include "DlgVideo.h"
#include "Setting.h"
#include "DlgPreview.h"
#include "Language.h"
#include "main_dlg_support.h"
#include "search_support.h"
#include "win/ui/Shell.h"

using namespace searchtest;
using namespace maintest;

namespace {

class MainDlgInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSetting::GetInstance()->LoadSettings(L"korvane");
        ASSERT_TRUE(m_dlg.Create(CKorvaneDlg::IDD, nullptr));
        // The File page comes up once the posted page switch has arrived.
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(m_dlg.GetFilePageHwnd()) == TRUE; }));
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd() != nullptr) m_dlg.DestroyWindow();
    }
    // A child's rectangle in the main window's client coordinates.
    CRect ChildRect(HWND h)
    {
        CRect rc;
        ::GetWindowRect(h, &rc);
        m_dlg.ScreenToClient(&rc);
        return rc;
    }
    // Keys go where the keyboard sends them: the focused window, else the main window.
    QWidget* Widget()
    {
        QWidget* f = QApplication::focusWidget();
        return f != nullptr ? f : m_dlg.GetWidget();
    }

    ScopedHome m_home;
    CMainApp m_app{&m_dlg};
    BoxRecorder m_boxes{IDCANCEL};
    // Views handed to the window live longer than it.
    CExportingGrid m_exporting;
    CTestCriteria m_criteria;
    CKorvaneDlg m_dlg;
};

}  // namespace

TEST_F(MainDlgInput, LayoutFullScreenAndEscape)
{
    CRect client;
    m_dlg.GetClientRect(&client);
    ASSERT_GT(client.Width(), 100);
    EXPECT_EQ(ChildRect(m_dlg.GetTopBarHwnd()), CRect(1, 1, client.right - 1, 61));
    EXPECT_EQ(ChildRect(m_dlg.GetFilePageHwnd()), CRect(1, 60, client.right - 1, client.bottom - 1));
    EXPECT_TRUE(::IsWindowVisible(m_dlg.GetFilePageHwnd()));
    EXPECT_FALSE(::IsWindowVisible(m_dlg.GetVideoPageHwnd()));

    // F11 is for the Video page: on the File page it does nothing, whatever has the focus (a text
    // box keeps its keys from the program's key table, not from the main window).
    CWnd* pageBox = m_dlg.GetFilePanel()->GetPreview()->GetDlgItem(CDlgPreview::IDC_PAGE);
    ASSERT_NE(pageBox, nullptr);
    for (CWnd* focus : {static_cast<CWnd*>(&m_dlg), pageBox}) {
        focus->SetFocus();
        KeyOn(focus->GetWidget(), Qt::Key_F11);
        EXPECT_FALSE(m_dlg.IsFullScreen()) << (focus == pageBox ? "page number box" : "main window");
        EXPECT_TRUE(::IsWindowVisible(m_dlg.GetTopBarHwnd()));
    }
    m_dlg.SetFocus();
    m_dlg.SendMessage(WM_PAGE_SWITCH, 1114, 0);
    KeyOn(Widget(), Qt::Key_F11);
    EXPECT_TRUE(m_dlg.IsFullScreen());
    EXPECT_FALSE(::IsWindowVisible(m_dlg.GetTopBarHwnd()));
    EXPECT_EQ(ChildRect(m_dlg.GetVideoPageHwnd()), CRect(1, 1, client.right - 1, client.bottom - 1));

    // Esc in full screen only leaves it; the next Esc asks the closing question.
    KeyOn(Widget(), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg.IsFullScreen());
    EXPECT_TRUE(::IsWindowVisible(m_dlg.GetTopBarHwnd()));
    EXPECT_TRUE(m_boxes.m_texts.empty());
    KeyOn(Widget(), Qt::Key_Escape);
    ASSERT_EQ(m_boxes.m_texts.size(), 1u);
    EXPECT_EQ(m_boxes.m_texts[0], LangString(11113));
    EXPECT_TRUE(m_dlg.IsWindowVisible());  // Cancel keeps the window

    // F1 does nothing; Enter never closes.
    KeyOn(Widget(), Qt::Key_F1);
    KeyOn(Widget(), Qt::Key_Return);
    EXPECT_EQ(m_boxes.m_texts.size(), 1u);
    EXPECT_TRUE(m_dlg.IsWindowVisible());

    m_boxes.Answer(IDOK);
    KeyOn(Widget(), Qt::Key_Escape);
    EXPECT_EQ(m_boxes.m_texts.size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg.IsWindowVisible(); }));
}

TEST_F(MainDlgInput, FullScreenShowsTheGridAloneWithTheBarAsShowBarSays)
{
    CSetting* s = CSetting::GetInstance();
    s->SetShowMap(1);
    s->SetShowCurve(1);
    s->SetShowBar(1);
    m_dlg.SendMessage(WM_VIEW_CHANGED, 0, 0);
    m_dlg.SendMessage(WM_PAGE_SWITCH, 1114, 0);
    CDlgPanelVideo* page = m_dlg.GetVideoPanel();
    CDlgVideo& grid = page->GetVideo();
    CWnd* bar = grid.GetCtrlBar();
    ASSERT_NE(bar, nullptr);
    auto shown = [](CWnd& w) { return w.IsWindowVisible() != FALSE; };
    ASSERT_TRUE(shown(page->GetFrame()));
    ASSERT_TRUE(shown(page->GetCurve()));
    KeyOn(Widget(), Qt::Key_F11);
    ASSERT_TRUE(m_dlg.IsFullScreen());

    // "Show bar" from the pane menu, twice; a list load's map refresh in between.
    const struct {
        const char* step;
        std::function<void()> act;
        bool bar;
    } steps[] = {
        {"entered", [] {}, true},
        {"bar off", [&] { grid.OnPaneCommand(0, 32822); }, false},
        {"list loaded", [&] { page->RefreshMapFrame(TRUE); }, false},
        {"bar on", [&] { grid.OnPaneCommand(0, 32822); }, true},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.step);
        st.act();
        EXPECT_EQ(shown(*bar), st.bar);
        EXPECT_EQ(s->GetShowBar(), st.bar ? 1 : 0);
        EXPECT_FALSE(shown(page->GetFrame()));
        EXPECT_FALSE(shown(page->GetCurve()));
        EXPECT_FALSE(::IsWindowVisible(m_dlg.GetTopBarHwnd()));
    }
    grid.OnPaneCommand(0, 32822);
    KeyOn(Widget(), Qt::Key_Escape);
    ASSERT_FALSE(m_dlg.IsFullScreen());
    EXPECT_TRUE(shown(*bar));  // outside full screen the bar always shows
    EXPECT_TRUE(shown(page->GetFrame()));
    EXPECT_TRUE(shown(page->GetCurve()));
}

TEST_F(MainDlgInput, ClosingWhileConvertingAsksBothQuestions)
{
    MainViews views;
    views.pVideo = &m_exporting;
    m_dlg.SetViews(views);
    const struct {
        const char* label;
        std::vector<int> answers;
        size_t questions;
        bool closes;
    } cases[] = {
        {"cancel the conversion question", {IDCANCEL}, 1, false},
        {"cancel the closing question", {IDOK, IDCANCEL}, 2, false},
        {"both answered OK", {IDOK, IDOK}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_boxes.m_texts.clear();
        m_boxes.Script(c.answers);
        m_dlg.SendMessage(WM_CLOSE, 0, 0);
        ASSERT_EQ(m_boxes.m_texts.size(), c.questions);
        EXPECT_EQ(m_boxes.m_texts[0], LangString(11083));
        if (c.questions > 1) {
            EXPECT_EQ(m_boxes.m_texts[1], LangString(11113));
        }
        EXPECT_EQ(!m_dlg.IsWindowVisible(), c.closes);
    }
}

TEST_F(MainDlgInput, RestoreAndMaximise)
{
    EXPECT_TRUE(m_dlg.IsMaximized());
    // The title bar is made before the window is maximised: its button still offers the restore.
    CWnd* top = CWnd::FromHandle(m_dlg.GetTopBarHwnd());
    ASSERT_NE(top, nullptr);
    CWnd* maxButton = top->GetDlgItem(CDlgTop::IDC_MAX);
    ASSERT_NE(maxButton, nullptr);
    EXPECT_TRUE(ShowsRestoreGlyph(*maxButton));
    m_dlg.ShowWindow(SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg.IsMaximized(); }));
    EXPECT_TRUE(PumpUntil([&] { return !ShowsRestoreGlyph(*maxButton); }));
    m_dlg.MoveWindow(20, 20, 800, 600);  // the user makes it smaller
    ASSERT_TRUE(PumpUntil([&] {
        CRect rc;
        m_dlg.GetClientRect(&rc);
        return rc.Width() == 800;
    }));
    EXPECT_FALSE(m_dlg.IsMaximized());
    // The offscreen platform marks the window maximised but keeps its size after a restore, so it
    // reports no size change: the maximise arrives as the windowing system sends it.
    CRect screen;
    m_dlg.GetClientRect(&screen);
    m_dlg.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(screen.Width(), screen.Height()));
    EXPECT_TRUE(m_dlg.IsMaximized());
    m_dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(screen.Width(), screen.Height()));
    EXPECT_FALSE(m_dlg.IsMaximized());
    // The layout follows the size.
    EXPECT_TRUE(PumpUntil([&] {
        CRect client;
        m_dlg.GetClientRect(&client);
        return ChildRect(m_dlg.GetTopBarHwnd()) == CRect(1, 1, client.right - 1, 61) &&
               ChildRect(m_dlg.GetFilePageHwnd()) == CRect(1, 60, client.right - 1, client.bottom - 1);
    }));
}

TEST_F(MainDlgInput, PagesAndDeviceChanges)
{
    m_dlg.SendMessage(WM_PAGE_SWITCH, 1114, 0);
    EXPECT_TRUE(m_dlg.IsVideoPageVisible());
    EXPECT_TRUE(::IsWindowVisible(m_dlg.GetVideoPageHwnd()));
    EXPECT_FALSE(::IsWindowVisible(m_dlg.GetFilePageHwnd()));
    m_dlg.SendMessage(WM_PAGE_SWITCH, 1115, 0);  // not a page
    EXPECT_TRUE(m_dlg.IsVideoPageVisible());
    m_dlg.SendMessage(WM_PAGE_SWITCH, 1113, 0);
    EXPECT_TRUE(::IsWindowVisible(m_dlg.GetFilePageHwnd()));

    MainViews views;
    views.pCriteria = &m_criteria;
    m_dlg.SetViews(views);
    DEV_BROADCAST_VOLUME volume{};
    EXPECT_EQ(m_dlg.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)), TRUE);
    EXPECT_EQ(m_criteria.m_nDeviceChanges, 1);
    EXPECT_EQ(m_dlg.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), FALSE);
    EXPECT_EQ(m_criteria.m_nDeviceChanges, 1);
}
