// The search dialog on a disk behind an injected mount table: disks, day folders, the line list
// and the checks of OK.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DlgSearchFile.h"
#include "../appmain/config_driver.h"

namespace {

namespace fs = std::filesystem;

// Fixture that builds a temporary tree with a disk folder and a cd folder, and injects a mount
// table listing both, so the dialog finds its disks through the injected table.
class SearchDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp needs the template to end in XXXXXX and writes the unique name back into the
        // array, which root then copies.
        char tmpl[] = "/tmp/korvane-searchdlg-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root = tmpl;
        disk = root + "/disk";
        // Only 2026-05-01 and 2026-05-02 are real dates. a-b-c has no numbers, 2026-13-40 has
        // month 13, 2026-02-30 is not a day, and 2026-05-1x has a letter. They are created out of
        // order so that the name-order listing is tested.
        for (const char* d : {"2026-05-02", "2026-05-01", "a-b-c", "2026-13-40", "2026-02-30", "2026-05-1x"}) {
            fs::create_directories(disk + "/" + d);
        }
        // A plain file with a date name, so a day entry that is not a folder must be left out.
        std::ofstream(disk + "/2026-05-03") << "a file, not a folder";
        fs::create_directories(root + "/cd/2026-01-01");
        // Two lines in the usual mounts format: device, mount point, file system type, options,
        // dump and pass. The ext4 disk should be listed. The iso9660 CD should not.
        const std::string table = "/dev/sdz1 " + disk + " ext4 rw 0 0\n/dev/sr0 " + root + "/cd iso9660 ro 0 0\n";
        // Keeps the source that was replaced, so that TearDown can put it back for later tests.
        previous = AfxSetMountTableSource([table] { return table; });
        UseLanguage("english");
    }
    void TearDown() override
    {
        AfxSetMountTableSource(previous);
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root, ec);
    }
    static void Prepare(CDlgSearchFile& dlg)
    {
        // The twelve names are left empty; the dialog is then expected to show its default I/O_1
        // to I/O_12.
        CString names[12];
        int states[12];
        // Every state is 1, so all twelve rows and the all-lines row start ticked.
        for (int i = 0; i < 12; ++i)
            states[i] = 1;
        dlg.SetTypes(names, states, 12);
        dlg.m_timeStart = COleDateTime(2026, 5, 1, 8, 0, 0);
        dlg.m_timeEnd = COleDateTime(2026, 5, 1, 18, 30, 0);
    }
    static std::vector<std::wstring> Items(CComboBox& combo)
    {
        std::vector<std::wstring> items;
        for (int i = 0; i < combo.GetCount(); ++i) {
            CString s;
            combo.GetLBText(i, s);
            items.push_back(s.str());
        }
        return items;
    }

    std::string root, disk;
    MountTableSource previous;
};

TEST_F(SearchDialogTest, DisksDayFoldersLinesAndTheChecksOfOk)
{
    BoxCatcher boxes;
    CDlgSearchFile dlg;
    Prepare(dlg);
    const std::wstring diskRoot = winbase::Utf8ToWide(disk) + L"/";
    DialogScript script;
    script.On<CDlgSearchFile>("search dialog", [&](CDlgSearchFile* d) {
        // The fixed disk only (no CD-ROM), selected; real day folders only, in name order.
        EXPECT_EQ((std::vector<std::wstring>{diskRoot}), Items(d->m_cmbDisk));
        EXPECT_EQ(0, d->m_cmbDisk.GetCurSel());
        EXPECT_EQ((std::vector<std::wstring>{L"2026-05-01", L"2026-05-02"}), Items(d->m_cmbFolder));
        EXPECT_EQ(diskRoot + L"2026-05-01", d->m_strPath.str());
        // Twelve line rows with their default names, then the all-lines row, all ticked.
        ASSERT_EQ(13, d->m_listLines.GetItemCount());
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(L"I/O_" + std::to_wstring(i + 1), d->m_listLines.GetItemText(i, 0).str());
        EXPECT_EQ(LangString(10019).str(), d->m_listLines.GetItemText(12, 0).str());
        for (int i = 0; i < 13; ++i)
            EXPECT_TRUE(d->m_listLines.GetCheck(i)) << i;
        Shot(d, "searchdlg_en.png");
        // One row off: only the all-lines row follows.
        ClickListRow(d->m_listLines, 3, true);
        EXPECT_FALSE(d->m_listLines.GetCheck(3));
        EXPECT_FALSE(d->m_listLines.GetCheck(12));
        EXPECT_TRUE(d->m_listLines.GetCheck(4));
        // The all-lines row on and off takes every row with it.
        ClickListRow(d->m_listLines, 12, true);
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(d->m_listLines.GetCheck(i)) << i;
        ClickListRow(d->m_listLines, 12, true);
        for (int i = 0; i < 12; ++i)
            EXPECT_FALSE(d->m_listLines.GetCheck(i)) << i;
        // Rows 0 and 5 are ticked again, which gives the expected states {1,0,0,0,0,1,0,...}
        // checked after the dialog closes.
        ClickListRow(d->m_listLines, 0, true);
        ClickListRow(d->m_listLines, 5, true);

        // No disk, a disk that does not exist: 11108; the dialog stays.
        for (const char* typed : {"", "/no/such/mount"}) {
            boxes.texts.clear();
            TypeInto(d, CDlgSearchFile::IDC_COMBO_DISK, typed);
            // The selection is cleared, so only the typed text names the disk.
            d->m_cmbDisk.SetCurSel(-1);
            ClickItem(d, IDOK);
            EXPECT_EQ((std::vector<std::wstring>{LangString(11108).str()}), boxes.texts) << typed;
            EXPECT_TRUE(d->IsWindowVisible());
        }
        // A doubled separator is one, and the start after the end is refused.
        TypeInto(d, CDlgSearchFile::IDC_COMBO_DISK, QString::fromStdString(root + "//disk"));
        SYSTEMTIME late{};
        late.wYear = 2026;
        late.wMonth = 5;
        late.wDay = 1;
        late.wHour = 19;
        // A start of 19:00 is after the 18:30 end, so OK is refused with 11092.
        d->m_timeStartCtrl.SetTime(&late);
        boxes.texts.clear();
        ClickItem(d, IDOK);
        EXPECT_EQ((std::vector<std::wstring>{LangString(11092).str()}), boxes.texts);
        // Equal times pass.
        late.wHour = 18;
        late.wMinute = 30;
        d->m_timeStartCtrl.SetTime(&late);
        d->m_cmbDisk.SetCurSel(0);
        ClickItem(d, IDOK);
    });
    script.Start();
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    EXPECT_EQ(diskRoot + L"2026-05-01", dlg.m_strPath.str());
    EXPECT_EQ(diskRoot, dlg.m_strDisk.str());
    // The start time is read back from the control, not from Prepare's 08:00.
    EXPECT_TRUE(dlg.m_timeStart == COleDateTime(2026, 5, 1, 18, 30, 0));
    const std::array<int, 12> want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(want[i], dlg.m_nLineState[i]) << i;
}

TEST_F(SearchDialogTest, TheRunnerHandsBackFolderTimesAndStates)
{
    SYSTEMTIME start{}, end{};
    start.wYear = end.wYear = 2026;
    start.wMonth = end.wMonth = 5;
    start.wDay = end.wDay = 2;
    // The start is 00:00:01 and the end is 23:59:59. The fields checked after Run show the times
    // coming back through the runner.
    start.wSecond = 1;
    end.wHour = 23;
    end.wMinute = 59;
    end.wSecond = 59;
    // Rows 0, 1 and 11 are ticked but not all twelve, so the all-lines row (12) should start
    // unticked, as checked in the script.
    int states[12] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    CString path;
    UseLanguage("chinese");
    DialogScript script;
    script.On<CDlgSearchFile>("runner", [&](CDlgSearchFile* d) {
        EXPECT_FALSE(d->m_listLines.GetCheck(12));
        EXPECT_TRUE(d->m_listLines.GetCheck(11));
        Shot(d, "searchdlg_zh.png");
        // In name order, index 1 is 2026-05-02, which the returned path must end with.
        d->m_cmbFolder.SetCurSel(1);
        ClickItem(d, IDOK);
    });
    script.Start();
    // Run returns true here because the scripted OK was accepted. It also fills path and updates
    // the times and states passed in.
    EXPECT_TRUE(GetSearchDialogRunner()->Run(nullptr, start, end, path, states, 12));
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    EXPECT_EQ(winbase::Utf8ToWide(disk) + L"/2026-05-02", path.str());
    EXPECT_EQ(2026, start.wYear);
    EXPECT_EQ(1, start.wSecond);
    EXPECT_EQ(23, end.wHour);
    EXPECT_EQ(1, states[0]);
    EXPECT_EQ(0, states[2]);
}

}  // namespace
