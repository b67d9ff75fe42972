// The File page's list view: tabs on one rectangle, the buttons' commands and the click notices.
#include "DlgFileList.h"
#include "Setting.h"
#include "WindowMessages.h"
#include "../appmain/config_driver.h"

namespace {

class CMainProbe : public CWnd {
public:
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> posts;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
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
    EXPECT_FALSE(page.IsWindowVisible());  // made hidden
    // Shown as the criteria panel's hidden list button would.
    page.ShowWindow(SW_SHOW);
    EXPECT_TRUE(page.m_listFile.IsWindowVisible());
    EXPECT_FALSE(page.m_listAlarm.IsWindowVisible());
    EXPECT_EQ(5, page.m_listFile.GetColumnCount());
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
    EXPECT_EQ(rcFile, rcAlarm);
    Shot(&page, "filelist_alarms_en.png");
    ClickItem(&page, CDlgFileList::IDC_TAB_FILE);
    EXPECT_TRUE(page.m_listFile.IsWindowVisible());

    ClickItem(&page, CDlgFileList::IDC_BTN_FOLDER);
    ClickItem(&page, CDlgFileList::IDC_BTN_SEARCH);
    // A double click on empty space: code 1021 with no item.
    MouseAt(page.m_listFile.GetWidget(), QPoint(40, page.m_listFile.GetWidget()->height() - 10), true);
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
    EXPECT_EQ(LPARAM(-1), dblclk()->second.second);
    // The single click before it is reported too (1020), also with no item.
    EXPECT_EQ(UINT(WM_FILELIST_NOTIFY), main.posts[2].first);
    EXPECT_EQ(WPARAM(1020), main.posts[2].second.first);
    EXPECT_EQ(LPARAM(-1), main.posts[2].second.second);
    UseLanguage("chinese");
    page.DestroyWindow();
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

}  // namespace
