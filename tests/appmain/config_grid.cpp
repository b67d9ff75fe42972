// The settings dialog's pane layout reaches a real video grid at once, and stays after Cancel.
#include "ConfigDlg.h"
#include "DlgVideo.h"
#include "config_driver.h"
#include "../appviews/video_env.h"

namespace {

using namespace videotest;

TEST(ConfigGrid, PaneLayoutAppliesToTheGridAtOnce)
{
    Env env;
    CSetting::GetInstance()->m_nWndNum = 2;
    CRecorder host;
    ASSERT_TRUE(host.Make(820, 620));
    CDlgVideo grid;
    ASSERT_TRUE(grid.CreateGrid(&host));
    grid.MoveWindow(0, 0, 800, 600);
    grid.ShowWindow(SW_SHOW);
    auto visible = [&] {
        int n = 0;
        for (int i = 0; i < kVideoPaneCount; ++i)
            n += grid.GetVideoWnd(i)->IsWindowVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(4, visible());
    CConfigDlg dlg;
    // With the grid handed over, each combo change reaches it while the dialog is still open.
    dlg.SetVideoGrid(grid.m_hWnd);
    DialogScript script;
    script.On<CConfigDlg>("nine panes", [&](CConfigDlg* d) {
        QWidget* combo = ItemWidget(d, CConfigDlg::IDC_COMBO_SPLIT);
        // Down from index 1 to 2 shows nine panes; two Ups reach index 0 and one pane; two Downs
        // return to nine before Cancel.
        KeyOn(combo, Qt::Key_Down);
        EXPECT_EQ(2, d->m_cmbSplit.GetCurSel());
        EXPECT_EQ(9, visible());
        KeyOn(combo, Qt::Key_Up);
        KeyOn(combo, Qt::Key_Up);
        EXPECT_EQ(1, visible());
        KeyOn(combo, Qt::Key_Down);
        KeyOn(combo, Qt::Key_Down);
        ClickItem(d, IDCANCEL);
    });
    script.Start();
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    // Cancel leaves the grid at nine panes, and the file holds WNDNUM 3 for index 2.
    EXPECT_EQ(9, visible());
    wchar_t buf[16] = {};
    GetPrivateProfileStringW(L"VIDEO", L"WNDNUM", L"", buf, 16, CSetting::GetIniPath());
    EXPECT_EQ(std::wstring(L"3"), buf);
    grid.DestroyWindow();
    host.DestroyWindow();
}

}  // namespace
