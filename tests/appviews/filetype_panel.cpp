// Search criteria panel: disks from an injected mount table (names, widths, tips), the start-up
// criteria, type and segment toggles against the hour mask and alarm filter, the query button,
// and one disk rebuild per burst of device changes.

#include <gtest/gtest.h>

#include <algorithm>

#include "CommonFunc.h"
#include "DlgFileType.h"
#include "Shots.h"
#include "WindowMessages.h"
#include "filetype_env.h"
#include "win/ui/Shell.h"

using filepage::CRecorder;
using filepage::Env;

namespace {

// Mount-table text that the injected source returns. The source lambda captures nothing, so the
// text has to live at namespace scope. SetUp resets it for each test, and tests append lines to it
// to make new disks appear.
std::string g_table;

class FileTypePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each line is device, mount point, type and options. "\040" is the mount-table escape for
        // a space, which the panel turns back into "CAR DISK". The proc and tmpfs lines end up
        // with no disk button.
        g_table = "proc /proc proc rw 0 0\n"
                  "/dev/sda2 / ext4 rw 0 0\n"
                  "tmpfs /run tmpfs rw 0 0\n"
                  "/dev/sdb1 /media/user/CAR\\040DISK vfat rw 0 0\n";
        // The source is installed before Create, because the disk buttons that the tests read
        // without any rebuild come from g_table. The previous source is kept so TearDown can put
        // it back.
        m_oldSource = AfxSetMountTableSource([] { return g_table; });
        ASSERT_TRUE(host.Make(900, 200));
        ASSERT_TRUE(panel.Create(CDlgFileType::IDD, &host));
        panel.MoveWindow(0, 0, 800, 114);
        panel.ShowWindow(SW_SHOW);
        // The panel reads time only from m_tick. Tests step through the device-change delay by
        // adding to m_tick, with no real waiting.
        panel.SetTickSource([this] { return m_tick; });
        // Lets creation-time events settle, so that the counts checked later (zero
        // WM_FILETYPE_NOTIFY at start) see only what the test itself did.
        filepage::Pump();
    }
    void TearDown() override
    {
        // The panel is destroyed while the injected source is still in place, and only then is the
        // old source restored.
        panel.DestroyWindow();
        AfxSetMountTableSource(m_oldSource);
    }
    // Clicks the centre of a child control's client area, as a user would. The id is streamed so
    // that a missing control names itself in the failure.
    void ClickId(int id)
    {
        CWnd* w = panel.GetDlgItem(id);
        ASSERT_NE(w, nullptr) << id;
        CRect rc;
        w->GetClientRect(&rc);
        filepage::Click(*w, QPoint(rc.Width() / 2, rc.Height() / 2));
    }
    // Captions in GetDiskButtons order: the mounted disks in table order, then the folder button
    // last.
    std::vector<CString> DiskTexts()
    {
        std::vector<CString> out;
        for (CCxNivraButton* b : panel.GetDiskButtons())
            out.push_back(b->GetText());
        return out;
    }

    Env env;
    CRecorder host;
    CDlgFileType panel;
    // Clock value handed to the panel through SetTickSource.
    DWORD m_tick = 100000;
    MountTableSource m_oldSource;
};

}  // namespace

// Only "/" and the exfat disk come out of this table. The nfs share and the read-only iso9660 disc
// give no drive.
TEST(LocalDrivesService, FromTheInjectedMountTable)
{
    auto old = AfxSetMountTableSource([] {
        return std::string("/dev/sda2 / ext4 rw 0 0\n/dev/sdc1 /run/media/me/SD exfat rw 0 0\n"
                           "server:/x /mnt/nfs nfs4 rw 0 0\n/dev/sr0 /media/me/DVD iso9660 ro 0 0\n");
    });
    // Same order as the mount table.
    const std::vector<CString> expected = {L"/", L"/run/media/me/SD"};
    EXPECT_EQ(GetLocalDrives(), expected);
    AfxSetMountTableSource(old);
}

TEST_F(FileTypePanel, DiskButtonsNameTheMountPoints)
{
    // "/" keeps its name. Any other path gives its last component, and a trailing slash is
    // ignored, so "/mnt/x/" gives "x".
    EXPECT_EQ(CDlgFileType::DiskButtonText(L"/"), CString(L"/"));
    EXPECT_EQ(CDlgFileType::DiskButtonText(L"/media/user/CAR DISK"), CString(L"CAR DISK"));
    EXPECT_EQ(CDlgFileType::DiskButtonText(L"/mnt/x/"), CString(L"x"));

    const std::vector<CString> texts = DiskTexts();
    // Three buttons: "/", "CAR DISK" and the folder button.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], CString(L"/"));
    EXPECT_EQ(texts[1], CString(L"CAR DISK"));
    EXPECT_EQ(texts[2], LangString(10101));
    CRect r0, r1, rf;
    panel.GetDiskButtons()[0]->GetWindowRect(&r0);
    panel.GetDiskButtons()[1]->GetWindowRect(&r1);
    panel.GetDiskButtons()[2]->GetWindowRect(&rf);
    panel.ScreenToClient(&r0);
    panel.ScreenToClient(&r1);
    panel.ScreenToClient(&rf);
    // Layout worked through: the first button spans 94 to 134, and the second starts at 138, four
    // pixels later. The folder button keeps the same four-pixel gap after the second.
    EXPECT_EQ(r0, CRect(94, 10, 134, 32));
    EXPECT_EQ(r1.left, 138);
    EXPECT_GT(r1.Width(), 40);  // "CAR DISK" does not fit 40 pixels
    EXPECT_EQ(rf.left, r1.right + 4);
    // The folder button takes its text's width: "Choose a folder" is cut at the old 90 pixels.
    EXPECT_EQ(panel.GetDiskButtons()[2]->GetText(), LangString(10101));
    EXPECT_GT(rf.Width(), 90);
    CPPToolTip& tips = panel.GetTips().GetToolTip();
    // Disk tooltips give the full mount path, not the shortened caption.
    EXPECT_EQ(tips.GetToolText(panel.GetDiskButtons()[1]), CString(L"/media/user/CAR DISK"));
    // Segment button k covers hours 2(k-1) to 2k-1: k = 1 gives 00-01 and k = 12 gives 22-23.
    // Index 0 is the "all" button.
    EXPECT_EQ(tips.GetToolText(panel.GetSegmentButtons()[1]), CString(L"00:00:00-01:59:59"));
    EXPECT_EQ(tips.GetToolText(panel.GetSegmentButtons()[12]), CString(L"22:00:00-23:59:59"));
}

TEST_F(FileTypePanel, StartsWithEverythingChosenAndTheFirstDiskUnannounced)
{
    // -1 in each mask means no restriction. Choosing the first disk at creation sends no
    // notification.
    EXPECT_EQ(panel.GetSegMask(), -1);
    EXPECT_EQ(panel.GetHourMask(), -1);
    EXPECT_EQ(panel.GetAlarmFilter(), -1);
    EXPECT_FALSE(panel.IsAlarmOnly());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(panel.GetTypeState(i)) << i;
    EXPECT_EQ(panel.GetDiskPath(), CString(L"/"));
    EXPECT_EQ(panel.GetCurDisk(), 0);
    EXPECT_TRUE(panel.GetDiskButtons()[0]->IsSelected());
    EXPECT_EQ(host.Count(WM_FILETYPE_NOTIFY), 0u);
    EXPECT_FALSE(panel.GetDlgItem(CDlgFileType::IDC_BTN_LIST)->IsWindowVisible());
    EXPECT_FALSE(panel.GetDlgItem(CDlgFileType::IDC_BTN_PREVIEW)->IsWindowVisible());
    EXPECT_EQ(panel.GetPanelHeight(), 62);
    CString label;
    panel.GetDlgItem(CDlgFileType::IDC_LABEL_DISK)->GetWindowText(label);
    EXPECT_EQ(label, LangString(11182));
    WriteShot(panel.GetWidget(), "filetype_panel.png");
}

TEST_F(FileTypePanel, TypeTogglesGiveTheAlarmFilter)
{
    // One row per step. All rows act on the same panel in order, so each expectation depends on
    // the rows before it. The type index is 0 for all, 1 for normal and 2 for alarm.
    struct Step {
        int click;     // type index clicked (-1: none), then:
        int typeMask;  // alarm-type mask set before reading (0: leave)
        bool all, normal, alarm;
        int filter;
        BOOL alarmOnly;
        bool alarmButton;
    };
    // The filter stays -1 unless alarm-only is on with a chosen type mask (6 here), or alarm is
    // off while normal stays on (0). Turning normal back on, or switching all on, drops the mask
    // of 6 back to -1.
    const Step steps[] = {
        {1, 0, false, false, true, -1, TRUE, true},     // normal off turns all off; alarm only, every type
        {-1, 6, false, false, true, 6, TRUE, true},     // a chosen alarm-type mask
        {1, 0, true, true, true, -1, FALSE, true},      // normal on again with alarm on: all on
        {2, 0, false, true, false, 0, FALSE, false},    // alarm off: normal only, the alarm-type button hides
        {2, 0, true, true, true, -1, FALSE, true},      // alarm on again
        {0, 0, false, false, false, -1, FALSE, false},  // all off: no type filter at all
        {0, 0, true, true, true, -1, FALSE, true},
    };
    // Step number streamed with each failure.
    int n = 0;
    for (const Step& s : steps) {
        if (s.click >= 0) ClickId(CDlgFileType::IDC_TYPE_FIRST + s.click);
        // A typeMask of 0 means "leave", so no row can set the mask to 0.
        if (s.typeMask != 0) panel.SetAlarmTypeMask(s.typeMask);
        EXPECT_EQ(panel.GetTypeState(0) != FALSE, s.all) << n;
        EXPECT_EQ(panel.GetTypeState(1) != FALSE, s.normal) << n;
        EXPECT_EQ(panel.GetTypeState(2) != FALSE, s.alarm) << n;
        EXPECT_EQ(panel.GetAlarmFilter(), s.filter) << n;
        EXPECT_EQ(panel.IsAlarmOnly(), s.alarmOnly) << n;
        EXPECT_EQ(panel.GetAlarmTypeButton()->IsWindowVisible() != FALSE, s.alarmButton) << n;
        // Checks that the drawn check box of the normal type agrees with GetTypeState.
        auto* box = static_cast<CButton*>(panel.GetTypeButton(1));
        EXPECT_EQ(box->GetCheck() == BST_CHECKED, s.normal) << n;
        ++n;
    }
    // The criteria snapshot carries the same filter. No disk was clicked, so the path is still
    // "/".
    const FileTypeCriteria c = panel.GetCriteria();
    EXPECT_EQ(c.nAlarmFilter, panel.GetAlarmFilter());
    EXPECT_EQ(c.strDiskPath, CString(L"/"));
}

TEST_F(FileTypePanel, SegmentTogglesGiveTheHourMask)
{
    // One bit per hour, 0 to 23.
    constexpr int kAll24 = 0xFFFFFF;
    // Id 403 is segment 3, hours 4-5, which are bits 4 and 5 (0x30). Bit 0 of the segment mask is
    // "all", and it clears.
    ClickId(403);  // 4-6 off while all are chosen
    EXPECT_EQ(panel.GetSegMask() & 1, 0);
    EXPECT_EQ(panel.GetHourMask(), kAll24 & ~0x30);
    EXPECT_FALSE(panel.GetSegmentButtons()[0]->IsSelected());
    EXPECT_FALSE(panel.GetSegmentButtons()[3]->IsSelected());

    ClickId(CDlgFileType::IDC_SEG_ALL);  // "all" was off: every segment on again
    EXPECT_EQ(panel.GetSegMask(), -1);
    EXPECT_TRUE(panel.GetSegmentButtons()[3]->IsSelected());
    ClickId(CDlgFileType::IDC_SEG_ALL);  // all off: no segment means no hour filter
    // With no segment chosen, the segment mask is 0 but the hour mask is -1, so no hour filter
    // applies.
    EXPECT_EQ(panel.GetSegMask(), 0);
    EXPECT_EQ(panel.GetHourMask(), -1);

    ClickId(401);
    ClickId(412);
    // 401 sets hours 0-1 (0x3) and 412 sets hours 22-23 (0x3 << 22).
    EXPECT_EQ(panel.GetHourMask(), 0x3 | (0x3 << 22));
    for (int k = 2; k <= 11; ++k)
        ClickId(400 + k);  // the last one chosen turns "all" on by itself
    // With all twelve chosen, both masks report -1 rather than 0xFFFFFF.
    EXPECT_EQ(panel.GetSegMask(), -1);
    EXPECT_TRUE(panel.GetSegmentButtons()[0]->IsSelected());
    EXPECT_EQ(panel.GetHourMask(), -1);
}

TEST_F(FileTypePanel, DisksQueryAndFolderButton)
{
    // Id 202 is the "CAR DISK" button.
    ClickId(202);
    EXPECT_EQ(host.Count(WM_FILETYPE_NOTIFY), 1u);  // sent, so counted at once
    EXPECT_EQ(host.Last(WM_FILETYPE_NOTIFY).first, 1023u);
    EXPECT_EQ(panel.GetDiskPath(), CString(L"/media/user/CAR DISK"));
    ClickId(202);  // the chosen disk again: nothing
    EXPECT_EQ(host.Count(WM_FILETYPE_NOTIFY), 1u);

    // The folder button is selected, but the disk path stays the previous disk's.
    ClickId(CDlgFileType::IDC_DISK_FOLDER);
    EXPECT_TRUE(panel.GetDiskButtons()[2]->IsSelected());
    EXPECT_FALSE(panel.GetDiskButtons()[1]->IsSelected());
    EXPECT_EQ(panel.GetDiskPath(), CString(L"/media/user/CAR DISK"));
    // WM_COMMAND reaches the main window only after pumping, unlike the notification sent to the
    // host.
    EXPECT_TRUE(PumpUntil([&] { return env.Main().Count(WM_COMMAND) == 1; }));
    EXPECT_EQ(env.Main().Last(WM_COMMAND).first, 57601u);

    ClickId(CDlgFileType::IDC_QUERY);
    EXPECT_TRUE(PumpUntil([&] { return env.Main().Count(WM_START_QUERY) == 1; }));
    EXPECT_EQ(env.Main().Last(WM_START_QUERY).first, 1032u);
    EXPECT_EQ(env.Main().Last(WM_START_QUERY).second, 0);
    // Starting a query disables the disk, segment, type and query controls until
    // EnableControls(TRUE).
    EXPECT_FALSE(panel.GetQueryButton()->IsWindowEnabled());
    EXPECT_FALSE(panel.GetDiskButtons()[0]->IsWindowEnabled());
    EXPECT_FALSE(panel.GetSegmentButtons()[5]->IsWindowEnabled());
    EXPECT_FALSE(panel.GetTypeButton(2)->IsWindowEnabled());
    panel.EnableControls(TRUE);
    EXPECT_TRUE(panel.GetQueryButton()->IsWindowEnabled());
}

TEST_F(FileTypePanel, ABurstOfDeviceChangesRebuildsTheDisksOnce)
{
    const int before = panel.GetDiskRebuildCount();
    // Zeroed volume record. Only its address is passed, and any non-zero data makes the call count
    // as a change.
    DEV_BROADCAST_VOLUME v{};
    const auto data = reinterpret_cast<DWORD_PTR>(&v);
    // Without data the change is ignored and schedules nothing.
    EXPECT_EQ(panel.OnDeviceChange(DBT_DEVICEARRIVAL, 0), 0);  // no data: nothing
    g_table += "/dev/sdd1 /media/user/STICK1 vfat rw 0 0\n";
    EXPECT_TRUE(panel.OnDeviceChange(DBT_DEVICEARRIVAL, data));
    // Timeline: arrivals at 100000 and 102000. The rebuild comes at 105000, 3000 after the last
    // arrival and not 3000 after the first, so a second change restarts the wait.
    m_tick += 2000;
    g_table += "/dev/sde1 /media/user/STICK2 vfat rw 0 0\n";
    EXPECT_TRUE(panel.OnDeviceChange(DBT_DEVICEARRIVAL, data));
    const struct {
        DWORD advance;
        int rebuilds;
    } ticks[] = {{1000, 0}, {1000, 0}, {999, 0}, {1, 1}, {1000, 1}};
    for (const auto& t : ticks) {
        m_tick += t.advance;
        // Each timer tick checks the delay. At most one rebuild happens per burst.
        panel.SendMessage(WM_TIMER, CDlgFileType::TIMER_DEVICE, 0);
        EXPECT_EQ(panel.GetDiskRebuildCount() - before, t.rebuilds) << m_tick;
    }
    const std::vector<CString> texts = DiskTexts();
    // "/", "CAR DISK", STICK1, STICK2 and the folder button. New disks come in table order, before
    // the folder button.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[2], CString(L"STICK1"));
    EXPECT_EQ(texts[3], CString(L"STICK2"));
    EXPECT_EQ(panel.GetCurDisk(), 0);
    EXPECT_EQ(panel.GetDiskPath(), CString(L"/"));
    // Lets any posted notification arrive, so a count of zero really means none was sent.
    filepage::Pump();
    EXPECT_EQ(host.Count(WM_FILETYPE_NOTIFY), 0u);  // a rebuild starts no search
    EXPECT_EQ(env.Main().Count(WM_START_QUERY), 0u);
}

TEST_F(FileTypePanel, TheLayersDeviceWatchDrivesTheRebuild)
{
    // The host stands for the main window: it hands WM_DEVICECHANGE to the panel.
    int arrivals = 0, removals = 0;
    // Forwards WM_DEVICECHANGE to the panel as the main window would, counting arrivals and
    // removals on the way.
    host.m_onDevice = [&](WPARAM w, LPARAM l) -> LRESULT {
        arrivals += w == DBT_DEVICEARRIVAL;
        removals += w == DBT_DEVICEREMOVECOMPLETE;
        return panel.OnDeviceChange(static_cast<UINT>(w), static_cast<DWORD_PTR>(l));
    };
    // The watch reports an arrival when g_table gains a line and a removal when the line goes.
    ASSERT_TRUE(AfxWatchDeviceChanges(host.m_hWnd, 20));
    const int before = panel.GetDiskRebuildCount();
    const std::string plain = g_table;
    g_table += "/dev/sdf1 /media/user/USB vfat rw 0 0\n";
    ASSERT_TRUE(PumpUntil([&] { return arrivals == 1; }));
    // 3000 ticks reach the delay, so the single timer message rebuilds.
    m_tick += 3000;
    panel.SendMessage(WM_TIMER, CDlgFileType::TIMER_DEVICE, 0);
    EXPECT_EQ(panel.GetDiskRebuildCount(), before + 1);
    EXPECT_EQ(DiskTexts().size(), 4u);
    g_table = plain;
    ASSERT_TRUE(PumpUntil([&] { return removals == 1; }));
    m_tick += 3000;
    panel.SendMessage(WM_TIMER, CDlgFileType::TIMER_DEVICE, 0);
    EXPECT_EQ(panel.GetDiskRebuildCount(), before + 2);
    EXPECT_EQ(DiskTexts().size(), 3u);
    // The handler refers to locals of this test and to panel. It is cleared once the watch stops.
    AfxStopWatchingDeviceChanges(host.m_hWnd);
    host.m_onDevice = nullptr;
}
