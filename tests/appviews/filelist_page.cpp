// The File page's list view: tabs on one rectangle, the buttons' commands and the click notices;
// in the program's main window, shown as the criteria panel's hidden list button asks.
#include "DlgFileList.h"
#include "DlgFileType.h"
#include "Setting.h"
#include "WindowMessages.h"
#include "../appmain/config_driver.h"
#include "../appmain/main_dlg_support.h"

namespace {

// Stands in for the program's main window: it keeps every WM_FILELIST_NOTIFY and WM_COMMAND that
// reaches it in posts, in arrival order, and still hands each message to the default handling.
class CMainProbe : public CWnd {
public:
    // Each entry holds the message id with its wParam and lParam; the first test reads entries by
    // index, so the order of arrival is what it checks.
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> posts;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Only these two kinds are kept, so index 0, 1 and 2 in the first test count just commands
        // and list notices, whatever else the window receives.
        if (message == WM_FILELIST_NOTIFY || message == WM_COMMAND) posts.push_back({message, {wParam, lParam}});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(FileListPage, TabsButtonsAndClicks)
{
    UseLanguage("english");
    CWinApp app;
    CMainProbe main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 600, nullptr, 0));
    app.m_pMainWnd = &main;
    CDlgFileList page;
    ASSERT_TRUE(page.CreatePage(&main));
    // CreatePage leaves the page hidden; the test shows it itself, as the criteria panel's list
    // button would.
    EXPECT_FALSE(page.IsWindowVisible());  // made hidden
    // Shown as the criteria panel's hidden list button would.
    page.ShowWindow(SW_SHOW);
    EXPECT_TRUE(page.m_listFile.IsWindowVisible());
    EXPECT_FALSE(page.m_listAlarm.IsWindowVisible());
    EXPECT_EQ(5, page.m_listFile.GetColumnCount());
    // Of the five columns, column 3 has width 0: it exists but takes no space.
    EXPECT_EQ(0, page.m_listFile.GetColumnWidth(3));
    EXPECT_EQ(0, page.m_listFile.GetItemCount());
    Shot(&page, "filelist_files_en.png");

    ClickItem(&page, CDlgFileList::IDC_TAB_ALARM);
    EXPECT_FALSE(page.m_listFile.IsWindowVisible());
    ASSERT_TRUE(page.m_listAlarm.IsWindowVisible());
    EXPECT_EQ(2, page.m_listAlarm.GetColumnCount());
    CRect rcFile, rcAlarm;
    page.m_listFile.GetWindowRect(&rcFile);
    page.m_listAlarm.GetWindowRect(&rcAlarm);
    // Both lists have the same window rectangle, and the tabs only switch which one is visible.
    EXPECT_EQ(rcFile, rcAlarm);
    Shot(&page, "filelist_alarms_en.png");
    ClickItem(&page, CDlgFileList::IDC_TAB_FILE);
    EXPECT_TRUE(page.m_listFile.IsWindowVisible());

    // This click and the search click make the two WM_COMMAND entries checked below, in this
    // order: 57601 first, then 32776.
    ClickItem(&page, CDlgFileList::IDC_BTN_FOLDER);
    ClickItem(&page, CDlgFileList::IDC_BTN_SEARCH);
    // A double click on empty space: code 1021 with no item.
    MouseAt(page.m_listFile.GetWidget(), QPoint(40, page.m_listFile.GetWidget()->height() - 10), true);
    // Returns the first notice with code 1021, or null while none has come; PumpUntil keeps
    // calling it until the notice arrives.
    auto dblclk = [&] {
        for (const auto& p : main.posts) {
            if (p.first == WM_FILELIST_NOTIFY && p.second.first == 1021) return &p;
        }
        return static_cast<const std::pair<UINT, std::pair<WPARAM, LPARAM>>*>(nullptr);
    };
    ASSERT_TRUE(PumpUntil([&] { return dblclk() != nullptr; }));
    EXPECT_EQ(UINT(WM_COMMAND), main.posts[0].first);
    EXPECT_EQ(WPARAM(57601), main.posts[0].second.first);
    EXPECT_EQ(UINT(WM_COMMAND), main.posts[1].first);
    EXPECT_EQ(WPARAM(32776), main.posts[1].second.first);
    // An lParam of -1 means no item was under the pointer.
    EXPECT_EQ(LPARAM(-1), dblclk()->second.second);
    // The single click before it is reported too (1020), also with no item.
    EXPECT_EQ(UINT(WM_FILELIST_NOTIFY), main.posts[2].first);
    EXPECT_EQ(WPARAM(1020), main.posts[2].second.first);
    EXPECT_EQ(LPARAM(-1), main.posts[2].second.second);
    // The language goes back to chinese, as at the end of the second test, before the windows are
    // destroyed.
    UseLanguage("chinese");
    page.DestroyWindow();
    // The app's main window pointer is cleared before the probe is destroyed, so it never points
    // at a dead window.
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

// A grid that keeps which groups the main window asked it to play.
class CPlayRecorder : public IVideoGridView {
public:
    void SetGroupList(const std::vector<_tagRecGroupEx>*) override {}
    std::vector<_tagRecGroupEx>& GetGroupList() override { return m_groups; }
    int GetCurGroup() const override { return -1; }
    // Records each index asked for and reports failure, so nothing plays, but the test can see
    // which group was requested.
    BOOL PlayGroupAt(int nIndex) override
    {
        m_played.push_back(nIndex);
        return FALSE;
    }
    BOOL PlayFile(const wchar_t*) override { return FALSE; }
    void StopPlay() override {}
    void SetPluginName(const char*) override {}
    BOOL IsExporting() const override { return FALSE; }
    HWND GetHwnd() const override { return nullptr; }

    std::vector<_tagRecGroupEx> m_groups;
    std::vector<int> m_played;
};

TEST(FileListPage, InTheMainWindowADoubleClickOnEmptySpaceShowsTheVideoPage)
{
    // The whole scenario runs once per language, and each pass builds its own settings, dialog,
    // app and grid.
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        searchtest::ScopedHome home;
        CSetting::GetInstance()->LoadSettings(L"korvane");
        UseLanguage(language);
        CPlayRecorder grid;
        CKorvaneDlg dlg;
        maintest::CMainApp app(&dlg);
        searchtest::BoxRecorder boxes;
        ASSERT_TRUE(dlg.Create(CKorvaneDlg::IDD, nullptr));
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(dlg.GetFilePageHwnd()) == TRUE; }));
        MainViews views;
        views.pVideo = &grid;
        // The recorder is set as the video view so the main window's play request lands in
        // m_played.
        dlg.SetViews(views);
        CDlgFileList& page = dlg.GetFilePanel()->GetFileList();
        auto* criteria = dynamic_cast<CDlgFileType*>(dlg.GetFilePanel()->GetViews().pCriteria);
        ASSERT_NE(criteria, nullptr);
        auto* preview = dynamic_cast<CWnd*>(dlg.GetFilePanel()->GetViews().pPreview);
        ASSERT_NE(preview, nullptr);
        EXPECT_FALSE(page.IsWindowVisible());
        // At the start the preview is shown in the list page's place.
        EXPECT_TRUE(preview->IsWindowVisible());

        // The list button is there but hidden; its click is what asks for the list view.
        CWnd* button = criteria->GetDlgItem(CDlgFileType::IDC_BTN_LIST);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->IsWindowVisible());
        // The button is hidden and cannot take a mouse click, so BN_CLICKED is sent directly, with
        // the button's handle as lParam, just as a real click would report it.
        criteria->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgFileType::IDC_BTN_LIST, BN_CLICKED),
                              reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
        // The page may appear only after queued work runs, so the test pumps until it is visible.
        ASSERT_TRUE(PumpUntil([&] { return page.IsWindowVisible() == TRUE; }));
        EXPECT_FALSE(preview->IsWindowVisible());
        EXPECT_TRUE(page.m_listFile.IsWindowVisible());
        Shot(&dlg, std::string("filelist_main_files_") + language + ".png");

        ClickItem(&page, CDlgFileList::IDC_TAB_ALARM);
        ASSERT_TRUE(page.m_listAlarm.IsWindowVisible());
        EXPECT_FALSE(page.m_listFile.IsWindowVisible());
        CRect rcFile, rcAlarm;
        page.m_listFile.GetWindowRect(&rcFile);
        page.m_listAlarm.GetWindowRect(&rcAlarm);
        EXPECT_EQ(rcFile, rcAlarm);
        EXPECT_GT(rcAlarm.Width(), 100);
        // The tabs wear the theme's faces: dark while not chosen, light when chosen.
        const QImage faces = page.GetWidget()->grab().toImage();
        auto tabGray = [&](int id) {
            CRect rc;
            page.GetDlgItem(id)->GetWindowRect(&rc);
            page.ScreenToClient(&rc);
            // The sample point is 3 pixels inside the tab's left edge at its vertical centre, in
            // page client coordinates, which match the grabbed image.
            return qGray(faces.pixel(rc.left + 3, rc.CenterPoint().y));
        };
        EXPECT_LT(tabGray(CDlgFileList::IDC_TAB_FILE), 128);
        EXPECT_GT(tabGray(CDlgFileList::IDC_TAB_ALARM), 160);
        Shot(&dlg, std::string("filelist_main_alarms_") + language + ".png");

        ClickItem(&page, CDlgFileList::IDC_TAB_FILE);
        ASSERT_TRUE(page.m_listFile.IsWindowVisible());
        QWidget* list = page.m_listFile.GetWidget();
        // A double click near the bottom of the list, which is empty, so no item is hit.
        MouseAt(list, QPoint(list->width() / 2, list->height() - 10), true);
        ASSERT_TRUE(PumpUntil([&] { return !grid.m_played.empty(); }));
        // Exactly one play request, with -1, the same value the double click notice carries for
        // "no item".
        EXPECT_EQ(std::vector<int>{-1}, grid.m_played);
        EXPECT_TRUE(dlg.IsVideoPageVisible());
        // The video page replaces the file page rather than being shown beside it.
        EXPECT_FALSE(::IsWindowVisible(dlg.GetFilePageHwnd()));
        dlg.DestroyWindow();
    }
    // Restores chinese after the loop, whichever language ran last.
    UseLanguage("chinese");
}

}  // namespace
