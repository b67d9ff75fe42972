// The program as a user starts it, in-process through KorvaneMain with the real start-up, engine and
// plug-ins: a folder on the command line, a second start handing over another folder, a drop of two
// folders, and a recording file on the command line.
#include "KorvaneDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include "CommonFunc.h"
#include "CxNivraButton.h"
#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgCtrlBar.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgPreview.h"
#include "DlgTop.h"
#include "WndChannelRecord.h"
#include "FrameId.h"
#include "GPSExport.h"
#include "Language.h"
#include "PopupKeys.h"
#include "Shots.h"
#include "win/ui/VideoSurface.h"
#include "Utils.h"
#include "main_dlg_support.h"
#include "program_run.h"
#include "search_support.h"
#include "win/text.h"
#include "win/ui/Shell.h"

using namespace searchtest;
using maintest::RunSecondProcess;
using maintest::Settled;

namespace {

std::vector<std::string> Days(CKorvaneDlg* dlg) { return maintest::DaysOf(*dlg); }

// Start and channels of each shown group.
std::vector<std::string> Starts(CKorvaneDlg* dlg)
{
    std::vector<std::string> out;
    for (const std::string& row : maintest::RowsOf(*dlg)) {
        const size_t a = row.find(" | ");
        const size_t b = row.find(" | ", a + 3);
        out.push_back(row.substr(0, a) + "/" + row.substr(a + 3, b - a - 3));
    }
    return out;
}

}  // namespace

TEST(MainDlgStartup, FolderOnTheCommandLineThenASecondStartAndADrop)
{
    ScopedHome home;
    TempFolder tree;
    TempFolder other;
    TempFolder third;
    ASSERT_TRUE(WriteStandardTree(tree.Path()));
    ASSERT_TRUE(WriteQelsDayOf(other.Path(), 2025, 3, 4, {{7, 0, 0, false}}));
    ASSERT_TRUE(WriteQelsDayOf(third.Path(), 2024, 5, 6, {{8, 0, 0, true}}));

    const int code = maintest::RunProgramWithoutBoxes({tree.Path()}, [&](CKorvaneDlg* dlg) {
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2026-12-10", "2026-12-11", "2026-12-12", "2026-12-13"}));
        EXPECT_EQ(maintest::SelectedDayOf(*dlg), 0);
        EXPECT_EQ(Starts(dlg), (std::vector<std::string>{"2026-12-10 09:00:00/2", "2026-12-10 14:00:00/2",
                                                         "2026-12-10 16:30:00/2"}));
        EXPECT_FALSE(WriteShot(dlg->GetWidget(), "main-window.png").empty());

        // A second start hands its folder over and ends without a window.
        EXPECT_EQ(RunSecondProcess(other.Path()), 0);
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetSearchPath() == Utf8ToCString(other.Path().c_str()); }, 30000));
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2025-03-04"}));
        EXPECT_EQ(Starts(dlg), (std::vector<std::string>{"2025-03-04 07:00:00/2"}));

        // A drop of two folders searches the first.
        win::ui::DeliverDroppedFiles(
            dlg->GetSafeHwnd(), {Utf8ToCString(third.Path().c_str()).str(), Utf8ToCString(tree.Path().c_str()).str()},
            POINT{100, 100});
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetSearchPath() == Utf8ToCString(third.Path().c_str()); }, 30000));
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2024-05-06"}));
    });
    EXPECT_EQ(code, 0);
}

TEST(MainDlgStartup, RecordingFileOnTheCommandLineSelectsItsDayAndGroup)
{
    ScopedHome home;
    TempFolder tree;
    ASSERT_TRUE(WriteStandardTree(tree.Path()));
    std::string file;
    for (const auto& e : std::filesystem::directory_iterator(tree.Sub("2026-12-12"))) {
        const std::string name = e.path().filename().string();
        if (name.find("-120000-") != std::string::npos && name[5] == '2') file = e.path().string();
    }
    ASSERT_FALSE(file.empty());
    const int code = maintest::RunProgramWithoutBoxes({file}, [&](CKorvaneDlg* dlg) {
        ASSERT_TRUE(Settled(dlg));
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsVideoPageVisible(); }));
        EXPECT_EQ(Days(dlg), (std::vector<std::string>{"2026-12-12"}));
        EXPECT_EQ(maintest::SelectedDayOf(*dlg), 0);
        EXPECT_EQ(Starts(dlg), (std::vector<std::string>{"2026-12-12 11:00:00/2", "2026-12-12 12:00:00/2"}));
        EXPECT_EQ(dlg->GetVideoGrid()->GetCurGroup(), 1);
        EXPECT_TRUE(dlg->GetPlayFile().IsEmpty());
    });
    EXPECT_EQ(code, 0);
}

namespace {

constexpr int kRecW = 160, kRecH = 120, kClipFrames = 20;

// The picture a pane's view last presented.
QImage PaneShows(CDlgVideo& grid, int pane)
{
    auto surface = win::ui::VideoSurface::ForWindow(grid.GetVideoWnd(pane)->GetViewHwnd());
    return surface ? surface->LatestFrame() : QImage();
}

// The window as the user sees it: the panes' views are drawn from what they presented.
QImage WindowPicture(CKorvaneDlg* dlg)
{
    QImage shot = dlg->GetWidget()->grab().toImage();
    QPainter p(&shot);
    CDlgVideo& grid = dlg->GetVideoPanel()->GetVideo();
    for (int i = 0; i < kVideoPaneCount && dlg->IsVideoPageVisible(); ++i) {
        CWndView& view = grid.GetVideoWnd(i)->GetView();
        if (!view.IsWindowVisible()) continue;
        RECT rc{};
        view.GetWindowRect(&rc);
        dlg->ScreenToClient(&rc);
        const QImage frame = PaneShows(grid, i);
        if (!frame.isNull()) p.drawImage(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), frame);
    }
    return shot;
}

// The line under the title bar's tabs (one pixel below the pages' top): dark, open under the shown
// page's tab, light with dark ends under the other.
void ExpectTabLine(const QImage& shot, bool bFileOpen)
{
    const int y = CKorvaneDlg::kTopHeight + 1;
    const QRgb dark = qRgb(127, 127, 127), light = qRgb(183, 183, 183);
    const int fileMid = 265, videoMid = 400;  // the middles of the two tabs
    EXPECT_EQ(shot.pixel(100, y), dark);
    EXPECT_EQ(shot.pixel(shot.width() - 20, y), dark);
    EXPECT_EQ(shot.pixel(bFileOpen ? videoMid : fileMid, y), light);
    EXPECT_NE(shot.pixel(bFileOpen ? fileMid : videoMid, y), dark);
    EXPECT_NE(shot.pixel(bFileOpen ? fileMid : videoMid, y), light);
}

QPoint TileCentre(CWnd& tile)
{
    CRect rc;
    tile.GetClientRect(&rc);
    return QPoint(rc.Width() / 2, rc.Height() / 3);
}

}  // namespace

TEST(MainDlgStartup, PickADayThumbnailsShowDoubleClickPlaysOnTheVideoPage)
{
    ScopedHome home;
    TempFolder tree;
    ASSERT_TRUE(WriteStandardTree(tree.Path()));
    ASSERT_TRUE(WriteQelsDayOf(tree.Path(), 2026, 12, 11, {{17, 5, 0, true}, {18, 40, 0, false}}));
    const int code = maintest::RunProgramWithoutBoxes({tree.Path()}, [&](CKorvaneDlg* dlg) {
        ASSERT_TRUE(Settled(dlg));
        ASSERT_EQ(Days(dlg).size(), 4u);
        EXPECT_FALSE(dlg->IsVideoPageVisible());
        EXPECT_TRUE(::IsWindowVisible(dlg->GetFilePageHwnd()));

        // The user picks the second day: its folder is searched and its three groups fill the tiles.
        maintest::ClickDay(*dlg, 1);
        ASSERT_TRUE(PumpUntil(
            [&] { return dlg->GetSearchPath() == Utf8ToCString((tree.Path() + "/2026-12-11/").c_str()); }, 30000));
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(maintest::SelectedDayOf(*dlg), 1);
        const std::vector<_tagRecGroupEx>& shown = dlg->GetVideoGrid()->GetGroupList();
        ASSERT_EQ(shown.size(), 3u);
        CDlgPreview* preview = dlg->GetFilePanel()->GetPreview();
        ASSERT_TRUE(PumpUntil(
            [&] {
                return !preview->IsLoading() && preview->GetTile(2).GetGroupIndex() == 2 && shown[2].szPicPath[0] != 0;
            },
            60000));
        for (int t = 0; t < 8; ++t) {
            SCOPED_TRACE(t);
            CWndPreview& tile = preview->GetTile(t);
            if (t >= 3) {
                EXPECT_EQ(tile.GetGroupIndex(), -1);
                continue;
            }
            const _tagRecGroupEx& g = shown[static_cast<size_t>(t)];
            EXPECT_EQ(tile.GetGroupIndex(), t);
            EXPECT_EQ(tile.GetStartText(), FormatDateTime(g.group.stStart));
            const QImage picture(QString::fromUtf8(g.szPicPath));
            ASSERT_FALSE(picture.isNull()) << g.szPicPath;
            EXPECT_EQ(frameid::IdentifyFrame(picture, 1, kRecW, kRecH, 0, kClipFrames - 1), 0);
        }
        const QImage filePage = WindowPicture(dlg);
        EXPECT_FALSE(WriteShot(filePage, "main-file-page.png").empty());
        ExpectTabLine(filePage, true);

        // A double click on the second tile brings the Video page forward and plays that group.
        apptest::DoubleClick(preview->GetTile(1), TileCentre(preview->GetTile(1)));
        ASSERT_TRUE(
            PumpUntil([&] { return dlg->IsVideoPageVisible() && dlg->GetVideoGrid()->GetCurGroup() == 1; }, 10000));
        EXPECT_TRUE(::IsWindowVisible(dlg->GetVideoPageHwnd()));
        EXPECT_FALSE(::IsWindowVisible(dlg->GetFilePageHwnd()));
        CDlgVideo& grid = dlg->GetVideoPanel()->GetVideo();
        ASSERT_TRUE(PumpUntil([&] { return !PaneShows(grid, 0).isNull() && !PaneShows(grid, 1).isNull(); }, 15000));
        for (int pane = 0; pane < 2; ++pane) {
            double diff = 0;
            EXPECT_GE(frameid::IdentifyFrame(PaneShows(grid, pane), pane + 1, kRecW, kRecH, 0, kClipFrames - 1, &diff),
                      0)
                << "pane " << pane;
            EXPECT_LT(diff, 25.0) << "pane " << pane << " does not show its channel";
        }
        EXPECT_TRUE(grid.IsOpen());
        const QImage videoPage = WindowPicture(dlg);
        EXPECT_FALSE(WriteShot(videoPage, "main-video-page.png").empty());
        ExpectTabLine(videoPage, false);

        // Back on the File page, the recording menu of a tile removes that group from the list.
        dlg->SendMessage(WM_PAGE_SWITCH, 1113, 0);
        const GroupKey third = MakeGroupKey(shown[2]);
        QImage menu;
        PressInPopup({Qt::Key_Down, Qt::Key_Return}, &menu);
        CWnd* picture = CWnd::FromHandle(preview->GetTile(2).GetImageHwnd());
        ASSERT_NE(picture, nullptr);
        apptest::Click(*picture, TileCentre(*picture), Qt::RightButton);
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetVideoGrid()->GetGroupList().size() == 2u; }, 10000));
        ASSERT_TRUE(Settled(dlg));
        EXPECT_FALSE(menu.isNull());
        WriteShot(menu, "main-group-menu.png");
        EXPECT_EQ(FindGroup(dlg->GetVideoGrid()->GetGroupList(), third), -1);
        EXPECT_EQ(FindGroup(dlg->GetResults().m_vecGroup, third), -1);
    });
    EXPECT_EQ(code, 0);
}

// While recordings play one after another, the user works on the File page: each automatic move to
// the next recording leaves the page and its tab as they are. A recording the user chooses (a click
// on the channel strip) brings the Video page forward.
TEST(MainDlgStartup, NextRecordingLeavesTheFilePageTheUsersChoiceShowsVideo)
{
    ScopedHome home;
    TempFolder tree;
    ASSERT_TRUE(WriteStandardTree(tree.Path()));
    const int code = maintest::RunProgramWithoutBoxes({tree.Path()}, [&](CKorvaneDlg* dlg) {
        ASSERT_TRUE(Settled(dlg));
        CDlgVideo* grid = &dlg->GetVideoPanel()->GetVideo();
        ASSERT_EQ(grid->GetGroupList().size(), 3u) << "three two-second recordings on the first day";
        CDlgPreview* preview = dlg->GetFilePanel()->GetPreview();
        ASSERT_TRUE(PumpUntil([&] { return !preview->IsLoading(); }, 60000));
        apptest::DoubleClick(preview->GetTile(0), TileCentre(preview->GetTile(0)));
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsVideoPageVisible() && grid->IsOpen(); }, 10000));

        // The user goes back to the File page with its tab.
        CDlgTop* top = dlg->GetTopBar();
        CCxNivraButton& fileTab = top->GetButton(CDlgTop::IDC_TAB_FILE);
        CCxNivraButton& videoTab = top->GetButton(CDlgTop::IDC_TAB_VIDEO);
        CRect rc;
        fileTab.GetClientRect(&rc);
        apptest::Click(fileTab, QPoint(rc.Width() / 2, rc.Height() / 2));
        ASSERT_TRUE(PumpUntil([&] { return !dlg->IsVideoPageVisible(); }, 10000));

        // The grid moves on to the second and third recording by itself.
        for (int next : {1, 2}) {
            ASSERT_TRUE(PumpUntil([&] { return grid->GetCurGroup() == next && grid->IsOpen(); }, 30000)) << next;
            // A switch would be posted from the opening: let it arrive.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_FALSE(dlg->IsVideoPageVisible()) << next;
            EXPECT_TRUE(::IsWindowVisible(dlg->GetFilePageHwnd())) << next;
            EXPECT_TRUE(fileTab.IsSelected()) << next;
            EXPECT_FALSE(videoTab.IsSelected()) << next;
        }
        const QImage filePage = WindowPicture(dlg);
        EXPECT_FALSE(WriteShot(filePage, "main-file-page-while-playing.png").empty());
        ExpectTabLine(filePage, true);

        // A double click on the channel strip at the first recording's time is the user's choice.
        CWndChannelRecord& strip = dlg->GetFilePanel()->GetStrip();
        const CRect data = strip.GetDataRect();
        const double first = 9 * 3600 + 1;
        int x = data.left;
        for (int i = data.left; i < data.right; ++i)
            if (std::abs(strip.GetScale().XToTime(i) - first) < std::abs(strip.GetScale().XToTime(x) - first)) x = i;
        ASSERT_LT(std::abs(strip.GetScale().XToTime(x) - first), 300.0) << "the first recording is on the strip";
        apptest::DoubleClick(strip, QPoint(x, data.CenterPoint().y));
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsVideoPageVisible() && grid->GetCurGroup() == 0; }, 10000));
        EXPECT_TRUE(videoTab.IsSelected());
        EXPECT_FALSE(fileTab.IsSelected());
        grid->StopPlay();
    });
    EXPECT_EQ(code, 0);
}

namespace {
// Today's date on this machine's clock, as the channel strip shows it at start.
SYSTEMTIME LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    SYSTEMTIME day{};
    day.wYear = static_cast<WORD>(tm.tm_year + 1900);
    day.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    day.wDay = static_cast<WORD>(tm.tm_mday);
    return day;
}

bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}
}  // namespace

// A folder without recordings, opened while a recording of another folder plays, leaves nothing of
// that folder: the calendar, the rows, the tiles and their count, the picker and the day strip are
// empty, what played has stopped, and a double click where a tile was plays nothing. Either way of
// opening it: the folder chooser or a second start.
TEST(MainDlgStartup, AFolderWithoutRecordingsEmptiesEveryViewAndStopsPlayback)
{
    ScopedHome home;
    TempFolder tree;
    TempFolder empty;
    ASSERT_TRUE(WriteStandardTree(tree.Path()));
    std::string chosen;
    const CKorvaneDlg::FolderPicker oldPicker =
        CKorvaneDlg::SetFolderPicker([&](const CString&, HWND) { return Utf8ToCString(chosen.c_str()); });
    const int code = maintest::RunProgram({tree.Path()}, [&](CKorvaneDlg* dlg, maintest::Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        CDlgPreview* preview = dlg->GetFilePanel()->GetPreview();
        CWndChannelRecord& strip = dlg->GetFilePanel()->GetStrip();
        const CWndPicker& picker = dlg->GetVideoPanel()->GetPicker().GetPicker();
        CDlgVideo& grid = dlg->GetVideoPanel()->GetVideo();
        const struct {
            const char* how;
            const char* shot;
            std::function<void()> open;
        } ways[] = {
            {"the folder chooser", "main-empty-folder-chosen.png",
             [&] {
                 chosen = empty.Path();
                 dlg->SendMessage(WM_COMMAND, 57601, 0);
             }},
            {"a second start", "main-empty-folder-second-start.png",
             [&] { EXPECT_EQ(RunSecondProcess(empty.Path()), 0); }},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.how);
            // The folder with recordings, its first day's three listed in every view and one playing.
            ASSERT_TRUE(dlg->StartSearch(Utf8ToCString(tree.Path().c_str()), TRUE));
            ASSERT_TRUE(Settled(dlg));
            ASSERT_EQ(Days(dlg).size(), 4u);
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return !preview->IsLoading() && preview->GetTile(2).GetGroupIndex() == 2 &&
                           picker.GetCount() == 3 && !strip.GetSummary().GetCells().empty();
                },
                60000));
            ASSERT_TRUE(PumpUntil(
                [&] {
                    const SYSTEMTIME d = strip.GetDay();
                    return d.wYear == 2026 && d.wMonth == 12 && d.wDay == 10;
                },
                10000))
                << "the strip shows the folder's first day";
            apptest::DoubleClick(preview->GetTile(0), TileCentre(preview->GetTile(0)));
            ASSERT_TRUE(PumpUntil([&] { return dlg->IsVideoPageVisible() && grid.IsOpen(); }, 10000));
            dlg->SendMessage(WM_PAGE_SWITCH, 1113, 0);

            boxes.texts.clear();
            const SYSTEMTIME dayBefore = LocalToday();
            way.open();
            ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 30000));
            ASSERT_TRUE(Settled(dlg));
            EXPECT_EQ(dlg->GetSearchPath().Left(static_cast<int>(empty.Path().size())),
                      Utf8ToCString(empty.Path().c_str()));
            CString expected;
            expected.Format(LangString(12010), dlg->GetSearchPath().GetString());
            EXPECT_EQ(boxes.texts, std::vector<CString>{expected});

            EXPECT_TRUE(Days(dlg).empty());
            EXPECT_TRUE(maintest::RowsOf(*dlg).empty());
            EXPECT_TRUE(grid.GetGroupList().empty());
            EXPECT_FALSE(grid.IsOpen()) << "what played has stopped";
            std::vector<int> tiles;
            std::vector<CString> starts;
            for (int t = 0; t < CDlgPreview::kPerPage; ++t) {
                tiles.push_back(preview->GetTile(t).GetGroupIndex());
                starts.push_back(preview->GetTile(t).GetStartText());
            }
            EXPECT_EQ(tiles, std::vector<int>(CDlgPreview::kPerPage, -1));
            EXPECT_EQ(starts, std::vector<CString>(CDlgPreview::kPerPage, CString()));
            CString groups;
            preview->GetDlgItemText(CDlgPreview::IDC_GROUPS, groups);
            EXPECT_EQ(groups, CString(L"0"));
            EXPECT_EQ(picker.GetCount(), 0);
            EXPECT_TRUE(strip.GetSummary().GetCells().empty());
            for (int r = 0; r < strip.GetRowCount(); ++r)
                EXPECT_TRUE(strip.GetRow(r).GetCells().empty()) << "strip row " << r;
            // Its day and the label above it are today's, as at start, not the old folder's (either
            // side of a midnight passed meanwhile).
            const SYSTEMTIME shownDay = strip.GetDay();
            const SYSTEMTIME dayAfter = LocalToday();
            EXPECT_TRUE(SameDate(shownDay, dayBefore) || SameDate(shownDay, dayAfter))
                << CStringToUtf8(FormatDateTime(shownDay)).GetString();
            EXPECT_EQ(strip.GetCursorLabel().Left(10), FormatDateTime(shownDay).Left(10));

            // Where the first tile was, a double click opens nothing and leaves the File page.
            apptest::DoubleClick(preview->GetTile(0), TileCentre(preview->GetTile(0)));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_FALSE(dlg->IsVideoPageVisible());
            EXPECT_FALSE(grid.IsOpen());
            EXPECT_FALSE(WriteShot(WindowPicture(dlg), way.shot).empty());
        }
    });
    CKorvaneDlg::SetFolderPicker(oldPicker);
    EXPECT_EQ(code, 0);
}

namespace {

// A day of two recordings of two channels, long enough to stay open while a test looks at them.
bool WriteLongDay(const std::string& root)
{
    recgen::QelsDayPlan plan;
    plan.year = 2026;
    plan.month = 12;
    plan.day = 10;
    plan.channels = 2;
    plan.video.width = 160;
    plan.video.height = 120;
    plan.video.fps = 10;
    plan.video.gop = 10;
    plan.clips = {recgen::QelsClip{9, 0, 0, 12.0, false}, recgen::QelsClip{9, 30, 0, 12.0, false}};
    std::string error;
    const bool ok = !recgen::WriteQelsDay(root, plan, &error).empty();
    EXPECT_TRUE(ok) << error;
    return ok;
}

// What the control bar shows of a recording: its texts and the position slider.
struct BarShows {
    CString position, clock, range;
    int pos = -1, lo = -1, hi = -1;
};

BarShows BarOf(CDlgVideo& grid)
{
    CDlgCtrlBar& bar = *grid.GetCtrlBar();
    BarShows shows{bar.GetPositionText(), bar.GetClockText(), bar.GetRangeText()};
    shows.pos = bar.GetPositionSlider().GetPos();
    bar.GetPositionSlider().GetRange(shows.lo, shows.hi);
    return shows;
}

// A left click in the middle of a dialog's button.
void ClickButton(CWnd& dlg, int id)
{
    CWnd* button = dlg.GetDlgItem(id);
    ASSERT_NE(button, nullptr);
    CRect rc;
    button->GetClientRect(&rc);
    apptest::Click(*button, QPoint(rc.Width() / 2, rc.Height() / 2));
}

}  // namespace

// Another folder, opened while a recording plays with the conversion, GPS export and batch dialogs
// holding it, leaves nothing of it on the Video page: the control bar's texts and slider are as at
// start, the curves are empty, and each dialog's Start only asks for a checked entry until a group
// of the new folder is played. Either way of opening, a folder with recordings or without.
TEST(MainDlgStartup, AnotherFolderPutsTheVideoPageAtRest)
{
    ScopedHome home;
    TempFolder played;
    TempFolder empty;
    TempFolder other;
    ASSERT_TRUE(WriteLongDay(played.Path()));
    ASSERT_TRUE(WriteQelsDayOf(other.Path(), 2025, 3, 4, {{7, 0, 0, false}, {8, 0, 0, false}}));
    std::string chosen;
    const CKorvaneDlg::FolderPicker oldPicker =
        CKorvaneDlg::SetFolderPicker([&](const CString&, HWND) { return Utf8ToCString(chosen.c_str()); });
    const int code = maintest::RunProgram({played.Path()}, [&](CKorvaneDlg* dlg, maintest::Boxes& boxes) {
        ASSERT_TRUE(Settled(dlg));
        CDlgVideo& grid = dlg->GetVideoPanel()->GetVideo();
        CDlgCurve& curves = dlg->GetVideoPanel()->GetCurve();
        const CWndPicker& picker = dlg->GetVideoPanel()->GetPicker().GetPicker();
        const BarShows atStart = BarOf(grid);
        // The speed curve's view: the span shown, its level and where the cursor stands.
        const auto curveView = [&] {
            CDrawTimeScale& scale = curves.m_wndSpeed.GetScale();
            return std::make_tuple(scale.GetStart(), scale.GetEnd(), scale.GetLevel(), curves.m_wndSpeed.GetCursorX());
        };
        const auto viewAtStart = curveView();
        ASSERT_EQ(atStart.range.Right(10), CString(L"--23:59:59"));
        CDlgConvert* convert = grid.GetConvertDlg();
        CGPSExport* gps = grid.GetGpsExportDlg();
        CDlgConvertBatch* batch = grid.GetConvertBatchDlg();
        ASSERT_TRUE(convert != nullptr && gps != nullptr && batch != nullptr);
        auto command = [&](UINT id) { grid.SendMessage(WM_CTRLBAR_COMMAND, id, 0); };

        const struct {
            const char* how;
            TempFolder* folder;
            bool second;  // a second start, else the folder chooser
        } cases[] = {
            {"an empty folder by the folder chooser", &empty, false},
            {"a folder with recordings by the folder chooser", &other, false},
            {"an empty folder by a second start", &empty, true},
            {"a folder with recordings by a second start", &other, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.how);
            const bool recordings = c.folder == &other;
            // The second recording plays, paused, with its curves drawn and every dialog holding it.
            ASSERT_TRUE(dlg->StartSearch(Utf8ToCString(played.Path().c_str()), TRUE));
            ASSERT_TRUE(Settled(dlg));
            ASSERT_TRUE(PumpUntil([&] { return picker.GetCount() == 2; }, 30000));
            ASSERT_TRUE(dlg->PlayGroup(1));
            ASSERT_TRUE(PumpUntil([&] { return curves.m_wndSpeed.GetCurve().GetPointCount() > 0; }, 10000))
                << "the speed curve is drawn";
            command(1115);
            ASSERT_TRUE(grid.GetPlayer().IsPaused());
            command(1118);
            command(1126);
            ASSERT_EQ(convert->m_listChannels.GetItemCount(), 2);
            ASSERT_EQ(gps->m_list.GetItemCount(), 2);
            for (int second : {1, 3}) {
                grid.GetPlayer().SetPlayTime(second * 1000);
                ASSERT_TRUE(PumpUntil([&] { return grid.GetPlayTime() / 1000 == second; }));
                command(1194);
            }
            ASSERT_EQ(batch->GetTaskCount(), 1);
            command(1118);  // with a clip listed: the batch list
            ASSERT_TRUE(convert->IsWindowVisible() && gps->IsWindowVisible() && batch->IsWindowVisible());
            EXPECT_EQ(BarOf(grid).range.Left(19), CString(L"2026-12-10 09:30:00"));
            EXPECT_EQ(curves.m_wndSensor.GetCursorLabel().Left(10), CString(L"2026-12-10"));
            EXPECT_EQ(picker.GetSelection(), 1);

            boxes.texts.clear();
            const SYSTEMTIME dayBefore = LocalToday();
            const std::string path = c.folder->Path();
            if (c.second) {
                EXPECT_EQ(RunSecondProcess(path), 0);
            } else {
                chosen = path;
                dlg->SendMessage(WM_COMMAND, 57601, 0);
            }
            ASSERT_TRUE(PumpUntil(
                [&] { return dlg->GetSearchPath().Left(static_cast<int>(path.size())) == Utf8ToCString(path.c_str()); },
                30000));
            ASSERT_TRUE(Settled(dlg));
            if (recordings) {
                ASSERT_TRUE(PumpUntil([&] { return picker.GetCount() == 2; }, 30000));
                EXPECT_TRUE(boxes.texts.empty());
            } else {
                ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 30000));
                EXPECT_EQ(picker.GetCount(), 0);
            }
            const SYSTEMTIME dayAfter = LocalToday();
            auto today = [&](const CString& text) {
                const CString day = text.Left(10);
                return day == FormatDateTime(dayBefore).Left(10) || day == FormatDateTime(dayAfter).Left(10);
            };

            // The Video page as at start.
            EXPECT_FALSE(grid.IsOpen());
            const BarShows bar = BarOf(grid);
            EXPECT_EQ(bar.position, atStart.position);
            EXPECT_EQ(bar.clock, atStart.clock);
            EXPECT_EQ(bar.range.Right(10), CString(L"--23:59:59")) << CStringToUtf8(bar.range).GetString();
            EXPECT_TRUE(today(bar.range)) << CStringToUtf8(bar.range).GetString();
            EXPECT_EQ(bar.pos, 0);
            EXPECT_EQ(std::make_pair(bar.lo, bar.hi), std::make_pair(atStart.lo, atStart.hi));
            EXPECT_TRUE(grid.GetCtrlBar()->IsPlayShown());
            EXPECT_TRUE(grid.GetCtrlBar()->GetMarks().empty());
            EXPECT_EQ(picker.GetSelection(), 0);
            EXPECT_EQ(curves.m_wndSpeed.GetCurve().GetPointCount(), 0u);
            EXPECT_EQ(curveView(), viewAtStart);
            for (const CWndCurveBase* curve : {static_cast<const CWndCurveBase*>(&curves.m_wndSpeed),
                                               static_cast<const CWndCurveBase*>(&curves.m_wndSensor)}) {
                const CString label = curve->GetCursorLabel();
                EXPECT_TRUE(label.IsEmpty() || today(label)) << CStringToUtf8(label).GetString();
            }

            // Each dialog, still shown, holds no recording: Start asks for a checked entry and
            // starts nothing.
            EXPECT_EQ(convert->m_listChannels.GetItemCount(), 0);
            EXPECT_EQ(gps->m_list.GetItemCount(), 0);
            EXPECT_EQ(batch->GetTaskCount(), 0);
            const struct {
                const char* name;
                CWnd* dlg;
                std::function<bool()> busy;
            } dialogs[] = {
                {"conversion", convert, [&] { return convert->IsConverting() != FALSE; }},
                {"GPS export", gps, [&] { return gps->IsExporting() != FALSE; }},
                {"batch list", batch, [&] { return batch->IsRunning() != FALSE; }},
            };
            for (const auto& d : dialogs) {
                SCOPED_TRACE(d.name);
                ASSERT_TRUE(d.dlg->IsWindowVisible());
                boxes.texts.clear();
                ClickButton(*d.dlg, 1011);
                EXPECT_EQ(boxes.texts, std::vector<CString>{LangString(11088)});
                EXPECT_FALSE(d.busy());
            }
            // Asked for again from the bar, they still have none: nothing of the new folder played.
            command(1118);
            command(1126);
            EXPECT_EQ(convert->m_listChannels.GetItemCount(), 0);
            EXPECT_EQ(gps->m_list.GetItemCount(), 0);
            if (recordings) {
                EXPECT_FALSE(WriteShot(WindowPicture(dlg), "main-another-folder-at-rest.png").empty());
                // Played, a recording of the new folder is what they offer.
                ASSERT_TRUE(dlg->PlayGroup(0));
                command(1118);
                command(1126);
                const std::vector<_tagRecGroupEx>& list = grid.GetGroupList();
                ASSERT_FALSE(list.empty());
                const CString first = Utf8ToCString(list[0].group.szFile[0]);
                ASSERT_EQ(convert->m_listChannels.GetItemCount(), 2);
                EXPECT_EQ(convert->m_listChannels.GetItemText(0, 2), first);
                ASSERT_EQ(gps->m_list.GetItemCount(), 2);
                EXPECT_EQ(gps->m_list.GetItemText(0, 1), first);
                grid.StopPlay();
            }
            for (CWnd* d : {static_cast<CWnd*>(convert), static_cast<CWnd*>(gps), static_cast<CWnd*>(batch)})
                d->ShowWindow(SW_HIDE);
        }
    });
    CKorvaneDlg::SetFolderPicker(oldPicker);
    EXPECT_EQ(code, 0);
}
