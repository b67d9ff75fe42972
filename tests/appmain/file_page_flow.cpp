// The File page through the running program (KorvaneMain, its engine and plug-ins) on a generated
// tree of three days: the page buttons and typed pages, a second visit that opens nothing, the
// criteria's query against what the generator named and when, the recording menu's refusals (a file
// that cannot be deleted, a save onto the source), a disk that arrives and leaves, and the counts and
// day strip after the recording menu changed the list.
#include "KorvaneDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include "DlgAlarmType.h"
#include "DlgFileType.h"
#include "DlgPanelVideo.h"
#include "DlgPreview.h"
#include "FrameId.h"
#include "PopupKeys.h"
#include "Language.h"
#include "Shots.h"
#include "config_driver.h"
#include "AppMainSupport.h"
#include "main_dlg_support.h"
#include "program_run.h"
#include "recgen/QelsWriter.h"
#include "search_support.h"
#include "win/text.h"
#include "win/ui/CommDlg.h"
#include "win/ui/Shell.h"

namespace fs = std::filesystem;
using searchtest::ScopedHome;
using searchtest::TempFolder;

namespace {

constexpr int kW = 160, kH = 120, kFps = 10;

struct Rec {
    int hour, minute;
    bool alarm;
};

struct Day {
    int year, month, day, channels;
    std::vector<Rec> recs;
};

// Three days of 2, 3 and 4 channels, groups spread over most two-hour segments, every third one
// named as an alarm recording.
std::vector<Day> Plan()
{
    std::vector<Day> days = {{2026, 11, 28, 2, {}}, {2026, 11, 29, 3, {}}, {2026, 11, 30, 4, {}}};
    for (int i = 0; i < 17; ++i)
        days[0].recs.push_back(Rec{6 + i, (i * 7) % 60, i % 3 == 1});
    for (int i = 0; i < 10; ++i)
        days[1].recs.push_back(Rec{2 * i + (i % 2), 15, i % 3 == 0});
    for (int i = 0; i < 11; ++i)
        days[2].recs.push_back(Rec{1 + 2 * i, 40, i % 3 == 2});
    return days;
}

std::string StartOf(const Day& d, const Rec& r)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:00", d.year, d.month, d.day, r.hour, r.minute);
    return text;
}

bool WriteTree(const std::string& root, const std::vector<Day>& days, std::string* cut)
{
    for (const Day& d : days) {
        recgen::QelsDayPlan plan;
        plan.year = d.year;
        plan.month = d.month;
        plan.day = d.day;
        plan.channels = d.channels;
        plan.video.width = kW;
        plan.video.height = kH;
        plan.video.fps = kFps;
        plan.video.gop = 10;
        for (const Rec& r : d.recs)
            plan.clips.push_back(recgen::QelsClip{r.hour, r.minute, 0, 1.0, r.alarm});
        std::string error;
        if (recgen::WriteQelsDay(root, plan, &error).empty()) {
            ADD_FAILURE() << error;
            return false;
        }
    }
    // The first channel of one recording of the second day cut short inside its first packet.
    const Day& d = days[1];
    const Rec& r = d.recs[3];
    *cut = root + "/" + recgen::DayFolderName(d.year, d.month, d.day) + "/" +
           recgen::QelsFileName(1, r.hour, r.minute, 0, r.alarm);
    std::error_code ec;
    fs::resize_file(*cut, recgen::kQelsDataStart + 40, ec);
    return !ec;
}

// The mount table the program's drive service reads (the device watch polls it).
std::mutex g_mountLock;
std::string g_mounts;
void SetMounts(const std::string& table)
{
    std::lock_guard<std::mutex> g(g_mountLock);
    g_mounts = table;
}
const char* const kBaseMounts = "proc /proc proc rw 0 0\n/dev/sda2 / ext4 rw 0 0\n";

using maintest::Boxes;
using maintest::Settled;

// Runs the program on the folder with the injected mount table; check(main window, its message
// boxes) runs inside it. Returns the program's exit code.
int RunProgram(const std::string& folder, const std::function<void(CKorvaneDlg*, Boxes&)>& check)
{
    SetMounts(kBaseMounts);
    const MountTableSource oldMounts = AfxSetMountTableSource([] {
        std::lock_guard<std::mutex> g(g_mountLock);
        return g_mounts;
    });
    const int code = maintest::RunProgram({folder}, check);
    AfxSetMountTableSource(oldMounts);
    return code;
}

// The thumbnail page has loaded: no loader, page buttons usable again.
bool PageLoaded(CDlgPreview* p)
{
    return PumpUntil([&] { return !p->IsLoading() && p->GetDlgItem(CDlgPreview::IDC_NEXT)->IsWindowEnabled(); }, 60000);
}

// The criteria panel is usable again after a query.
bool QueryDone(CKorvaneDlg* dlg)
{
    CDlgFileType* panel = dlg->GetFilePanel()->GetCriteria();
    return PumpUntil([&] { return !dlg->IsLoadingVisible() && panel->GetQueryButton()->IsWindowEnabled(); }, 30000) &&
           PageLoaded(dlg->GetFilePanel()->GetPreview());
}

std::vector<std::string> ShownStarts(CKorvaneDlg* dlg)
{
    std::vector<std::string> out;
    for (const std::string& row : maintest::RowsOf(*dlg))
        out.push_back(row.substr(0, row.find(" | ")));
    return out;
}

// Start texts of the eight tiles ("" for a tile without a group's texts) and their group indexes.
std::vector<std::string> TileStarts(CDlgPreview* p)
{
    std::vector<std::string> out;
    for (int t = 0; t < CDlgPreview::kPerPage; ++t)
        out.push_back(CStringToUtf8(p->GetTile(t).GetStartText()).GetString());
    return out;
}
// What the first page shows of a list: its first eight starts, "" for tiles beyond its end.
std::vector<std::string> FirstPage(std::vector<std::string> starts)
{
    starts.resize(CDlgPreview::kPerPage);
    return starts;
}
std::vector<int> TileGroups(CDlgPreview* p)
{
    std::vector<int> out;
    for (int t = 0; t < CDlgPreview::kPerPage; ++t)
        out.push_back(p->GetTile(t).GetGroupIndex());
    return out;
}

void ClickCentre(CWnd* w)
{
    ASSERT_NE(w, nullptr);
    CRect rc;
    w->GetClientRect(&rc);
    apptest::Click(*w, QPoint(rc.Width() / 2, rc.Height() / 2));
}

CString PageText(CDlgPreview* p)
{
    CString s;
    p->GetDlgItemText(CDlgPreview::IDC_PAGE, s);
    return s;
}

// Right click on a tile's picture, then the keys through the recording menu.
void MenuOnTile(CDlgPreview* p, int tile, std::vector<int> keys)
{
    PressInPopup(std::move(keys));
    CWnd* picture = CWnd::FromHandle(p->GetTile(tile).GetImageHwnd());
    ASSERT_NE(picture, nullptr);
    CRect rc;
    picture->GetClientRect(&rc);
    apptest::Click(*picture, QPoint(rc.Width() / 2, rc.Height() / 2), Qt::RightButton);
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Picker cells naming a picture that is not on disk (the grid deletes the thumbnails of a list it
// drops): each would be a failed load, and a line in the log, whenever the picker is drawn.
std::vector<std::string> PickerImagesMissing(CKorvaneDlg* dlg)
{
    std::vector<std::string> missing;
    const CWndPicker& picker = dlg->GetVideoPanel()->GetPicker().GetPicker();
    for (int i = 0; i < picker.GetCount(); ++i) {
        const CString image = picker.GetItem(i).strImage;
        const std::string path = CStringToUtf8(image).GetString();
        if (!image.IsEmpty() && !fs::exists(path)) missing.push_back(path);
    }
    return missing;
}

std::vector<CString> DiskTexts(CDlgFileType* panel)
{
    std::vector<CString> out;
    for (CCxNivraButton* b : panel->GetDiskButtons())
        out.push_back(b->GetText());
    return out;
}

}  // namespace

// Each test runs the program in its own user folders on its own generated tree.
class FilePageFlow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteTree(tree.Path(), days, &cut)); }
    ScopedHome home;
    TempFolder tree;
    const std::vector<Day> days = Plan();
    std::string cut;
};

TEST_F(FilePageFlow, PagesByButtonsAndTypedNumbersOpenEachRecordingOnce)
{
    const int code = RunProgram(tree.Path(), [&](CKorvaneDlg* dlg, Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        ASSERT_EQ(maintest::DaysOf(*dlg), (std::vector<std::string>{"2026-11-28", "2026-11-29", "2026-11-30"}));
        ASSERT_EQ(maintest::SelectedDayOf(*dlg), 0);
        CDlgPreview* p = dlg->GetFilePanel()->GetPreview();
        ASSERT_TRUE(PageLoaded(p));
        const Day& d = days[0];
        std::vector<std::string> all;
        for (const Rec& r : d.recs)
            all.push_back(StartOf(d, r));
        ASSERT_EQ(ShownStarts(dlg), all);
        EXPECT_EQ(p->GetPageCount(), 3);
        const std::vector<_tagRecGroupEx>& shown = dlg->GetVideoGrid()->GetGroupList();

        // What page n must show: its groups' texts and indexes, each with its own thumbnail.
        auto expectPage = [&](int page) {
            SCOPED_TRACE("page " + std::to_string(page));
            EXPECT_EQ(p->GetPage(), page);
            EXPECT_EQ(PageText(p), CString(std::to_wstring(page).c_str()));
            std::vector<std::string> starts;
            std::vector<int> groups;
            for (int t = 0; t < 8; ++t) {
                const int j = (page - 1) * 8 + t;
                const bool has = j < static_cast<int>(all.size());
                starts.push_back(has ? all[static_cast<size_t>(j)] : "");
                groups.push_back(has ? j : -1);
            }
            EXPECT_EQ(TileStarts(p), starts);
            EXPECT_EQ(TileGroups(p), groups);
            for (int t = 0; t < 8 && groups[static_cast<size_t>(t)] >= 0; ++t) {
                const _tagRecGroupEx& g = shown[static_cast<size_t>(groups[static_cast<size_t>(t)])];
                ASSERT_NE(g.szPicPath[0], 0) << t;
                EXPECT_EQ(p->GetTile(t).GetImageWnd().GetImage(), Utf8ToCString(g.szPicPath)) << t;
                double diff = 0;
                EXPECT_EQ(frameid::IdentifyFrame(QImage(QString::fromUtf8(g.szPicPath)), 1, kW, kH, 0, kFps - 1, &diff),
                          0)
                    << t;
                EXPECT_LT(diff, 25.0) << t;
            }
        };
        auto click = [&](int id) {
            ClickCentre(p->GetDlgItem(id));
            ASSERT_TRUE(PageLoaded(p));
        };
        auto typePage = [&](const QString& number) {
            TypeInto(p, CDlgPreview::IDC_PAGE, number);
            click(CDlgPreview::IDC_GO);
        };

        expectPage(1);
        EXPECT_FALSE(WriteShot(dlg->GetWidget(), "file-page-full.png").empty());
        const int opens = p->GetOpenCount();
        click(CDlgPreview::IDC_PREV);  // nothing before page 1
        expectPage(1);
        click(CDlgPreview::IDC_NEXT);
        expectPage(2);
        EXPECT_EQ(p->GetOpenCount(), opens + 8);
        click(CDlgPreview::IDC_LAST);
        expectPage(3);
        EXPECT_EQ(p->GetOpenCount(), opens + 9);
        click(CDlgPreview::IDC_NEXT);  // nothing after the last page
        expectPage(3);
        click(CDlgPreview::IDC_FIRST);
        expectPage(1);
        typePage("0");
        expectPage(1);
        typePage("99");
        expectPage(3);
        click(CDlgPreview::IDC_PREV);
        expectPage(2);
        typePage("1");
        expectPage(1);
        // Every page was seen before: no recording was opened again.
        EXPECT_EQ(p->GetOpenCount(), opens + 9);

        // The day of three channels with one recording cut short. The picker holds the first
        // day's thumbnails; from the new search on it names none of them, at every step.
        ASSERT_GT(dlg->GetVideoPanel()->GetPicker().GetPicker().GetCount(), 0);
        EXPECT_TRUE(PickerImagesMissing(dlg).empty());
        std::vector<std::string> missing;
        auto watchPicker = [&] {
            if (missing.empty()) missing = PickerImagesMissing(dlg);
        };
        maintest::ClickDay(*dlg, 1);
        const CString dayFolder = Utf8ToCString((tree.Path() + "/2026-11-29/").c_str());
        ASSERT_TRUE(PumpUntil(
            [&] {
                watchPicker();
                return dlg->GetSearchPath() == dayFolder;
            },
            30000));
        watchPicker();
        ASSERT_TRUE(Settled(dlg));
        ASSERT_TRUE(PumpUntil([&] {
            watchPicker();
            return dlg->GetVideoPanel()->GetPicker().GetPicker().GetCount() == static_cast<int>(days[1].recs.size());
        }));
        EXPECT_TRUE(missing.empty()) << "the picker names a deleted thumbnail: " << missing.front();
        ASSERT_TRUE(PageLoaded(p));
        const Day& d2 = days[1];
        std::vector<std::string> second;
        for (const Rec& r : d2.recs)
            second.push_back(StartOf(d2, r));
        ASSERT_EQ(ShownStarts(dlg), second);
        ASSERT_EQ(TileStarts(p), FirstPage(second));
        const std::vector<_tagRecGroupEx>& secondShown = dlg->GetVideoGrid()->GetGroupList();
        for (int t = 0; t < 8; ++t) {
            SCOPED_TRACE(t);
            const _tagRecGroupEx& g = secondShown[static_cast<size_t>(t)];
            // The channel file cut short has no picture: the search leaves it out, and the thumbnail
            // is the next channel's first picture.
            const int channel = t == 3 ? 2 : 1;
            EXPECT_EQ(g.group.nCount, t == 3 ? 2 : 3);
            EXPECT_EQ(fs::path(g.group.szFile[0]).filename().string(),
                      recgen::QelsFileName(channel, d2.recs[static_cast<size_t>(t)].hour, 15, 0,
                                           d2.recs[static_cast<size_t>(t)].alarm));
            EXPECT_EQ(p->GetTile(t).GetGroupIndex(), t);
            ASSERT_NE(g.szPicPath[0], 0);
            double diff = 0;
            EXPECT_EQ(
                frameid::IdentifyFrame(QImage(QString::fromUtf8(g.szPicPath)), channel, kW, kH, 0, kFps - 1, &diff), 0);
            EXPECT_LT(diff, 25.0) << "not channel " << channel;
        }
        EXPECT_TRUE(boxes.texts.empty());
    });
    EXPECT_EQ(code, 0);
}

TEST_F(FilePageFlow, ThePagesFollowThePlayingGroupAndThePickerCellChosen)
{
    const int code = RunProgram(tree.Path(), [&](CKorvaneDlg* dlg, Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        // The folder searched is none of the disks: the folder button is the one marked.
        CDlgFileType* criteria = dlg->GetFilePanel()->GetCriteria();
        EXPECT_EQ(criteria->GetCurDisk(), static_cast<int>(criteria->GetDiskButtons().size()) - 1);
        CDlgPreview* p = dlg->GetFilePanel()->GetPreview();
        ASSERT_TRUE(PageLoaded(p));
        ASSERT_EQ(p->GetPage(), 1);
        ASSERT_EQ(p->GetPageCount(), 3);
        // Another group plays (as Page Down or the end of a group does): its page is shown.
        ASSERT_TRUE(dlg->PlayGroup(9));
        // Stopped at once: its one-second recording would otherwise move on to the next group.
        dlg->GetVideoGrid()->StopPlay();
        ASSERT_TRUE(PumpUntil([&] { return p->GetPage() == 2; })) << p->GetPage();
        ASSERT_TRUE(PageLoaded(p));
        EXPECT_EQ(PageText(p), CString(L"2"));
        EXPECT_EQ(TileGroups(p), (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));

        // A click on a picker cell of another page shows that page.
        dlg->SendMessage(WM_PAGE_SWITCH, 1114, 0);
        CWndPicker& picker = dlg->GetVideoPanel()->GetPicker().GetPicker();
        const CRect items = picker.GetItemRect();
        int chosen = -1;
        QPoint at;
        for (int y = items.top + 2; y < items.bottom - 2 && chosen < 0; y += 4) {
            const int i = picker.HitTest(items.left + 10, y);
            if (i >= 0 && i < picker.GetCount() && i / CDlgPreview::kPerPage != 1) {
                chosen = i;
                at = QPoint(items.left + 10, y);
            }
        }
        ASSERT_GE(chosen, 0) << "no cell of another page in sight";
        apptest::Click(picker, at);
        const int page = chosen / CDlgPreview::kPerPage + 1;
        ASSERT_TRUE(PumpUntil([&] { return p->GetPage() == page; })) << chosen;
        ASSERT_TRUE(PageLoaded(p));
        EXPECT_EQ(picker.GetSelection(), chosen);
        EXPECT_EQ(p->GetTile(chosen % CDlgPreview::kPerPage).GetGroupIndex(), chosen);
        EXPECT_TRUE(boxes.texts.empty());
    });
    EXPECT_EQ(code, 0);
}

TEST_F(FilePageFlow, CriteriaQueryLeavesTheNamedGroupsOfTheChosenHours)
{
    const Day& d = days[0];
    // The groups of the first day that the criteria keep.
    auto expected = [&](bool normal, bool alarm, const std::set<int>& segments) {
        std::vector<std::string> out;
        for (const Rec& r : d.recs) {
            const bool typeOk = r.alarm ? alarm : normal;
            const bool hourOk = segments.empty() || segments.count(r.hour / 2 + 1) != 0;
            if (typeOk && hourOk) out.push_back(StartOf(d, r));
        }
        return out;
    };
    const int code = RunProgram(tree.Path(), [&](CKorvaneDlg* dlg, Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        CDlgFileType* panel = dlg->GetFilePanel()->GetCriteria();
        CDlgPreview* p = dlg->GetFilePanel()->GetPreview();
        ASSERT_TRUE(PageLoaded(p));
        ASSERT_EQ(ShownStarts(dlg), expected(true, true, {}));
        const DWORD searches = dlg->GetSearchGeneration();
        auto query = [&] {
            ClickCentre(panel->GetQueryButton());
            EXPECT_FALSE(panel->GetQueryButton()->IsWindowEnabled());
            ASSERT_TRUE(QueryDone(dlg));
        };

        // Alarm off: only the normal recordings.
        ClickCentre(panel->GetTypeButton(2));
        EXPECT_FALSE(panel->GetAlarmTypeButton()->IsWindowVisible());
        query();
        EXPECT_EQ(ShownStarts(dlg), expected(true, false, {}));
        EXPECT_EQ(TileStarts(p), FirstPage(expected(true, false, {})));

        // Alarm on, normal off: the alarm recordings.
        ClickCentre(panel->GetTypeButton(2));
        ClickCentre(panel->GetTypeButton(1));
        ASSERT_TRUE(panel->GetAlarmTypeButton()->IsWindowVisible());
        // Alarm only with every alarm type chosen: the mask says "any type", not "no test".
        ASSERT_EQ(panel->GetAlarmFilter(), -1);
        ASSERT_TRUE(panel->IsAlarmOnly());
        query();
        EXPECT_EQ(ShownStarts(dlg), expected(false, true, {}));
        // One type left out in the popup: still the alarm recordings.
        DialogScript& script = NewScript();
        script.On<CDlgAlarmType>("the alarm-type popup", [](CDlgAlarmType* popup) {
            CDGTreeCtrl& tree = popup->GetTree();
            HTREEITEM root = tree.GetRootItem();
            for (HTREEITEM h = tree.GetChildItem(root); h != nullptr; h = tree.GetNextSiblingItem(h)) {
                if (tree.GetItemData(h) == (1u << 2))
                    tree.SetCheckState(h, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
            }
            ClickItem(popup, IDOK);
        });
        script.Start();
        ClickCentre(panel->GetAlarmTypeButton());
        ASSERT_TRUE(PumpUntil([&] { return script.Finished(); })) << script.Stuck();
        ASSERT_NE(panel->GetAlarmTypeMask(), -1);
        EXPECT_EQ(panel->GetAlarmTypeMask() & ((1 << 2) | 1), 1);
        query();
        EXPECT_EQ(ShownStarts(dlg), expected(false, true, {}));

        // Segments: all off, then two chosen (08-10 and 14-16); both types again.
        ClickCentre(panel->GetSegmentButtons()[0]);
        ClickCentre(panel->GetSegmentButtons()[5]);
        ClickCentre(panel->GetSegmentButtons()[8]);
        ClickCentre(panel->GetTypeButton(1));
        EXPECT_TRUE(panel->GetTypeState(0));
        query();
        EXPECT_EQ(ShownStarts(dlg), expected(true, true, {5, 8}));
        EXPECT_EQ(TileStarts(p), FirstPage(expected(true, true, {5, 8})));

        // Normal only within those hours.
        ClickCentre(panel->GetTypeButton(2));
        query();
        EXPECT_EQ(ShownStarts(dlg), expected(true, false, {5, 8}));
        EXPECT_EQ(dlg->GetSearchGeneration(), searches);  // a query filters, it does not search
        EXPECT_TRUE(boxes.texts.empty());
    });
    EXPECT_EQ(code, 0);
}

TEST_F(FilePageFlow, UndeletableFileIsReportedAndKeptSaveOntoTheSourceIsRefused)
{
    const int code = RunProgram(tree.Path(), [&](CKorvaneDlg* dlg, Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        CDlgPreview* p = dlg->GetFilePanel()->GetPreview();
        ASSERT_TRUE(PageLoaded(p));
        const std::vector<_tagRecGroupEx>& shown = dlg->GetVideoGrid()->GetGroupList();
        ASSERT_GE(shown.size(), 8u);
        const _tagRecGroupEx before = shown[1];
        ASSERT_EQ(before.group.nCount, 2);
        const std::string first = before.group.szFile[0], second = before.group.szFile[1];
        const std::string folder = fs::path(second).parent_path().string();

        // The second channel's file can no longer be unlinked (a folder with something in it now
        // stands at its path; permissions would not stop the root user).
        fs::remove(second);
        fs::create_directories(second);
        std::ofstream(second + "/keep") << "x";
        const std::vector<std::string> listed = Listing(folder);

        // Recording menu of tile 1: Delete > channel 2.
        MenuOnTile(
            p, 1,
            {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        ASSERT_TRUE(PumpUntil([&] { return boxes.texts.size() >= 2; }, 10000));
        ASSERT_EQ(boxes.texts.size(), 2u);
        EXPECT_NE(std::wstring(boxes.texts[0].GetString()).find(Utf8ToCString(second.c_str()).GetString()),
                  std::wstring::npos);
        const CString report = boxes.texts[1];
        EXPECT_EQ(report, Utf8ToCString(second.c_str()) + L" " + LangString(20602) + L"\r\n");
        EXPECT_TRUE(fs::is_directory(second));
        EXPECT_EQ(Listing(folder), listed);
        EXPECT_EQ(shown[1].group.nCount, 2);
        EXPECT_STREQ(shown[1].group.szFile[1], second.c_str());

        // Save As of channel 1 onto itself, spelled another way: refused, the file unchanged.
        const auto size = fs::file_size(first);
        const auto mtime = fs::last_write_time(first);
        std::wstring title;
        const FileDialogChooser oldChooser =
            AfxSetFileDialogChooser([&](const FileDialogRequest& r, std::wstring& out) {
                title = r.title;
                out = Utf8ToCString((folder + "/../" + fs::path(folder).filename().string() + "/./" +
                                     fs::path(first).filename().string())
                                        .c_str())
                          .GetString();
                return true;
            });
        boxes.texts.clear();
        MenuOnTile(p, 1, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return});
        ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 10000));
        apptest::Pump(50);
        AfxSetFileDialogChooser(oldChooser);
        EXPECT_EQ(title, std::wstring(LangString(20605).GetString()));
        ASSERT_FALSE(boxes.texts.empty());
        EXPECT_EQ(boxes.texts.back(), LangString(20608));
        EXPECT_EQ(fs::file_size(first), size);
        EXPECT_EQ(fs::last_write_time(first), mtime);
        EXPECT_EQ(Listing(folder), listed);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(FilePageFlow, AMountArrivesAndLeavesOneRebuildEachNoSearch)
{
    const int code = RunProgram(tree.Path(), [&](CKorvaneDlg* dlg, Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        CDlgFileType* panel = dlg->GetFilePanel()->GetCriteria();
        const CString folderText = LangString(10101);
        ASSERT_EQ(DiskTexts(panel), (std::vector<CString>{L"/", folderText}));
        const int rebuilds = panel->GetDiskRebuildCount();
        const DWORD searches = dlg->GetSearchGeneration();
        const CString path = dlg->GetSearchPath();
        const std::vector<std::string> rows = maintest::RowsOf(*dlg);

        struct Step {
            const char* what;
            std::string table;
            std::vector<CString> texts;
        };
        const Step steps[] = {
            {"arrival",
             std::string(kBaseMounts) + "/dev/sdb1 /media/user/CAR\\040DISK vfat rw 0 0\n",
             {L"/", L"CAR DISK", folderText}},
            {"departure", kBaseMounts, {L"/", folderText}},
        };
        for (size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(steps[i].what);
            QElapsedTimer since;
            since.start();
            SetMounts(steps[i].table);
            ASSERT_TRUE(
                PumpUntil([&] { return panel->GetDiskRebuildCount() > rebuilds + static_cast<int>(i); }, 20000));
            // Not before the settle time after the change was seen.
            EXPECT_GE(since.elapsed(), 3000);
            EXPECT_EQ(panel->GetDiskRebuildCount(), rebuilds + static_cast<int>(i) + 1);
            EXPECT_EQ(DiskTexts(panel), steps[i].texts);
            EXPECT_EQ(panel->GetCurDisk(), 0);
            EXPECT_EQ(panel->GetDiskPath(), CString(L"/"));
        }
        // A rebuild starts no search: the same search, folder and list.
        EXPECT_EQ(panel->GetDiskRebuildCount(), rebuilds + 2);
        EXPECT_EQ(dlg->GetSearchGeneration(), searches);
        EXPECT_EQ(dlg->GetSearchPath(), path);
        EXPECT_EQ(maintest::RowsOf(*dlg), rows);
        EXPECT_TRUE(boxes.texts.empty());
    });
    EXPECT_EQ(code, 0);
}

// The recording menu changes the list in place: the day strip drops a deleted channel at once, and
// when the last recording leaves the list the counts and the strip show none of it.
TEST(FilePageMenu, TheCountsAndTheDayStripFollowTheRecordingMenu)
{
    ScopedHome home;
    TempFolder tree;
    recgen::QelsDayPlan plan;
    plan.year = 2026;
    plan.month = 11;
    plan.day = 28;
    plan.channels = 2;
    plan.video.width = kW;
    plan.video.height = kH;
    plan.video.fps = kFps;
    plan.video.gop = 10;
    plan.clips.push_back(recgen::QelsClip{10, 0, 0, 1.0, false});
    std::string error;
    ASSERT_EQ(recgen::WriteQelsDay(tree.Path(), plan, &error).size(), 2u) << error;
    const int code = RunProgram(tree.Path(), [&](CKorvaneDlg* dlg, Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        CDlgPreview* p = dlg->GetFilePanel()->GetPreview();
        ASSERT_TRUE(PageLoaded(p));
        CWndChannelRecord& strip = dlg->GetFilePanel()->GetStrip();
        ASSERT_TRUE(PumpUntil([&] { return strip.GetRow(1).GetCells().size() == 1; }, 10000));
        const std::vector<_tagRecGroupEx>& shown = dlg->GetVideoGrid()->GetGroupList();
        ASSERT_EQ(shown.size(), 1u);
        const std::string second = shown[0].group.szFile[1];
        const auto counts = [p] {
            CString groups, pages;
            p->GetDlgItemText(CDlgPreview::IDC_GROUPS, groups);
            p->GetDlgItemText(CDlgPreview::IDC_PAGES, pages);
            return std::string(CStringToUtf8(groups + L"/" + pages).GetString());
        };
        EXPECT_EQ(counts(), "1/1");
        // The highlighted tile's text lines are drawn on the highlight colour.
        const auto highlighted = [p](int t) {
            CWndPreview& tile = p->GetTile(t);
            const QImage img = tile.GetWidget()->grab().toImage();
            const CRect text = tile.GetTextRect();
            return img.pixelColor(text.right - 3, text.bottom - 3) == QColor(0xC8, 0xC8, 0xFF);
        };
        EXPECT_EQ(PageText(p), CString(L"1"));
        EXPECT_TRUE(highlighted(0));

        // Delete > channel 2, answered OK.
        MenuOnTile(
            p, 0,
            {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        ASSERT_TRUE(PumpUntil([&] { return boxes.texts.size() >= 2; }, 10000));
        ASSERT_FALSE(fs::exists(second));
        EXPECT_TRUE(PumpUntil([&] { return strip.GetRow(1).GetCells().empty(); }, 10000));
        EXPECT_EQ(strip.GetRow(0).GetCells().size(), 1u);
        EXPECT_EQ(strip.GetSummary().GetCells().size(), 1u);

        // Remove from the list, the only recording in it.
        MenuOnTile(p, 0, {Qt::Key_Down, Qt::Key_Return});
        ASSERT_TRUE(PumpUntil([&] { return shown.empty() && p->GetTile(0).GetGroupIndex() < 0; }, 10000));
        EXPECT_TRUE(PumpUntil([&] { return counts() == "0/0"; }, 10000)) << counts();
        EXPECT_TRUE(strip.GetSummary().GetCells().empty());
        EXPECT_TRUE(strip.GetRow(0).GetCells().empty());
        // No page to be on, and no recording to highlight; the page buttons turn to no page.
        EXPECT_EQ(PageText(p), CString(L"0"));
        EXPECT_FALSE(highlighted(0));
        for (const int id : {CDlgPreview::IDC_FIRST, CDlgPreview::IDC_LAST, CDlgPreview::IDC_GO}) {
            ClickCentre(p->GetDlgItem(id));
            EXPECT_EQ(PageText(p), CString(L"0")) << id;
            EXPECT_EQ(p->GetPage(), 0) << id;
        }
    });
    EXPECT_EQ(code, 0);
}
