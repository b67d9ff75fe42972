// The video grid end to end on generated recordings, in a plain host window: panes per group,
// position timer, slider seeks, pause, frame steps from the pane menu, rate, zoom, mirror, saved
// pictures, the end of a group, and bad groups. Pictures are identified by the frame number drawn
// into them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include <win/ui/CommDlg.h>
#include <win/ui/VideoSurface.h>

#include "CommonFunc.h"
#include "DlgCtrlBar.h"
#include "DlgVideo.h"
#include "FrameId.h"
#include "PopupKeys.h"
#include "Shots.h"
#include "FailingFolder.h"
#include "WindowMessages.h"
#include "video_env.h"
#include "video_env_rec.h"

using namespace videotest;

namespace {

class VideoGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec = &TheRecordings();
        ASSERT_EQ(rec->groups.size(), 3u);
        env.SetIni(L"VIDEO", L"WNDNUM", L"2");
        env.SetIni(L"VIDEO", L"LOOP", L"0");
        CSetting::GetInstance()->m_nWndNum = 2;
        CSetting::GetInstance()->m_nFilmMode = 1;
        ASSERT_TRUE(host.Make(820, 620));
        ASSERT_TRUE(grid.CreateGrid(&host));
        grid.MoveWindow(0, 0, 800, 600);
        grid.ShowWindow(SW_SHOW);
        grid.SetPluginName(rec->plugin.c_str());
        grid.SetGroupList(&rec->groups);
        boxes.clear();
        oldBox = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
            boxes.push_back(text != nullptr ? CString(text) : CString());
            return IDOK;
        });
    }
    void TearDown() override
    {
        grid.StopPlay();
        grid.DestroyWindow();
        host.DestroyWindow();
        AfxSetMessageBoxHandler(oldBox);
        AfxSetFileDialogChooser({});
    }
    QImage Shown(int pane)
    {
        auto surface = win::ui::VideoSurface::ForWindow(grid.GetVideoWnd(pane)->GetViewHwnd());
        return surface ? surface->LatestFrame() : QImage();
    }
    // Frame number pane shows (its channel is pane + 1).
    int Frame(int pane, double* diff = nullptr)
    {
        return frameid::IdentifyFrame(Shown(pane), pane + 1, kRecWidth, kRecHeight, 0, kClipFrames - 1, diff);
    }
    bool AllPanesShowPictures(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (Shown(i).isNull()) return false;
        }
        return true;
    }
    int VisiblePanes()
    {
        int n = 0;
        for (int i = 0; i < kVideoPaneCount; ++i)
            n += grid.GetVideoWnd(i)->IsWindowVisible() ? 1 : 0;
        return n;
    }
    // The grid as shown, each visible pane's view drawn from its own rendering (a grab of the
    // parent alone may keep an older rendering of views the engine paints into).
    QImage GridPicture()
    {
        QImage shot = Grab(grid);
        QPainter p(&shot);
        for (int i = 0; i < kVideoPaneCount; ++i) {
            CWndView& view = grid.GetVideoWnd(i)->GetView();
            if (!view.IsWindowVisible()) continue;
            RECT rc{};
            view.GetWindowRect(&rc);
            grid.ScreenToClient(&rc);
            p.drawImage(QPoint(rc.left, rc.top), Grab(view));
        }
        return shot;
    }
    // What the control bar posts, handled before this returns.
    void Command(UINT id) { grid.SendMessage(WM_CTRLBAR_COMMAND, id, 0); }
    // Waits until pane 0 shows the same frame for 300 ms and returns it.
    int SettledFrame(int pane = 0)
    {
        int last = -2;
        QElapsedTimer still;
        still.start();
        PumpUntil([&] {
            const int f = Frame(pane);
            if (f != last) {
                last = f;
                still.restart();
            }
            return still.elapsed() > 300;
        });
        return last;
    }

    Env env;
    const Recordings* rec = nullptr;
    CRecorder host;
    CDlgVideo grid;
    std::vector<CString> boxes;
    AfxMessageBoxHandler oldBox;
};

}  // namespace

TEST_F(VideoGridTest, FourAndNinePanesShowTheirChannelsAndTheTimeAdvances)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    EXPECT_EQ(VisiblePanes(), 4);
    EXPECT_EQ(grid.GetArrangement().GetCurrentMode(), 20);
    ASSERT_TRUE(PumpUntil([&] { return AllPanesShowPictures(4); }));
    for (int i = 0; i < 4; ++i) {
        double diff = 0;
        const int f = Frame(i, &diff);
        EXPECT_GE(f, 0) << "pane " << i;
        EXPECT_LT(diff, 25.0) << "pane " << i << " does not show its channel";
    }
    CDlgCtrlBar* bar = grid.GetCtrlBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->GetPositionText(), L"00:00/00:06");
    ASSERT_TRUE(PumpUntil([&] { return bar->GetPositionSlider().GetPos() >= 1000; }, 5000));
    EXPECT_NE(CString(bar->GetPositionText()), CString(L"00:00/00:06"));
    EXPECT_FALSE(bar->IsPlayShown());  // playing: the pause face
    WriteShot(GridPicture(), "video-grid-4panes.png");

    // The nine-pane command shows nine panes; the 9-channel group plays in nine.
    Command(1124);
    EXPECT_EQ(VisiblePanes(), 9);
    ASSERT_TRUE(grid.PlayGroupAt(2));
    EXPECT_EQ(grid.GetOpenCount(), 9);
    ASSERT_TRUE(PumpUntil([&] { return AllPanesShowPictures(9); }));
    for (int i = 0; i < 9; ++i) {
        double diff = 0;
        Frame(i, &diff);
        EXPECT_LT(diff, 25.0) << "pane " << i;
    }
    Pump(300);  // let the panes paint what they were given
    WriteShot(GridPicture(), "video-grid-9panes.png");
}

TEST_F(VideoGridTest, SliderSeekShowsTheTargetAndRestoresThePausedState)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    ASSERT_TRUE(PumpUntil([&] { return AllPanesShowPictures(4); }));
    Command(1115);  // Space: pause
    ASSERT_TRUE(grid.GetPlayer().IsPaused());
    CStaticProgress& slider = grid.GetCtrlBar()->GetPositionSlider();
    CRect rc;
    slider.GetClientRect(&rc);
    const int x = rc.Width() / 2;
    Mouse(slider, QEvent::MouseButtonPress, QPoint(10, 3));
    Mouse(slider, QEvent::MouseMove, QPoint(x / 2, 3), Qt::LeftButton, Qt::LeftButton);
    Pump(120);
    Mouse(slider, QEvent::MouseMove, QPoint(x, 3), Qt::LeftButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseButtonRelease, QPoint(x, 3));
    const int target = slider.GetPos();
    const int want = target * kRecFps / 1000;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(PumpUntil([&] {
            const int f = Frame(i);
            return f == want || f == want - 1;
        })) << "pane "
            << i << " shows " << Frame(i) << ", target frame " << want;
    }
    EXPECT_TRUE(grid.GetPlayer().IsPaused()) << "paused before the drag, paused after it";
    // Space again plays; a drag while playing leaves it playing.
    Command(1115);
    EXPECT_FALSE(grid.GetPlayer().IsPaused());
    Mouse(slider, QEvent::MouseButtonPress, QPoint(rc.Width() / 4, 3));
    EXPECT_TRUE(PumpUntil([&] { return grid.GetPlayer().IsPaused() != FALSE; })) << "paused for the drag";
    Mouse(slider, QEvent::MouseButtonRelease, QPoint(rc.Width() / 4, 3));
    EXPECT_TRUE(PumpUntil([&] { return !grid.GetPlayer().IsPaused(); })) << "playing again after the drag";
}

TEST_F(VideoGridTest, PauseHoldsThePictureAndThePaneMenuSteps)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    ASSERT_TRUE(PumpUntil([&] { return AllPanesShowPictures(4); }));
    ASSERT_TRUE(PumpUntil([&] { return Frame(0) >= 5; }));
    Command(1115);
    const int paused = SettledFrame();
    Pump(400);
    EXPECT_EQ(Frame(0), paused) << "the picture stays while paused";
    EXPECT_TRUE(grid.GetCtrlBar()->IsPlayShown());

    // One frame forward through the menu of pane 0 (its first item).
    CWndVideo* pane = grid.GetVideoWnd(0);
    QImage menuShot;
    PressInPopup({Qt::Key_Down, Qt::Key_Return}, &menuShot);
    Mouse(pane->GetView(), QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton);
    Mouse(pane->GetView(), QEvent::MouseButtonRelease, QPoint(20, 20), Qt::RightButton);
    // The engine steps from the picture it decoded last, which while playing may be one ahead of the
    // shown one: the first step after a pause moves one or two frames, every later step exactly one.
    ASSERT_TRUE(PumpUntil([&] {
        const int f = Frame(0);
        return f == paused + 1 || f == paused + 2;
    })) << Frame(0)
        << " after " << paused;
    if (!menuShot.isNull()) WriteShot(menuShot, "video-pane-menu.png");
    EXPECT_FALSE(menuShot.isNull());
    const int stepped = SettledFrame();
    grid.OnPaneCommand(0, 32825);
    ASSERT_TRUE(PumpUntil([&] { return Frame(0) == stepped + 1; })) << Frame(0) << " after " << stepped;
    const int afterStep = stepped + 1;

    grid.OnPaneCommand(0, 32826);  // next key frame
    const int nextKey = (afterStep / kRecGop + 1) * kRecGop;
    ASSERT_TRUE(PumpUntil([&] { return Frame(0) == nextKey; })) << Frame(0) << ", wanted " << nextKey;
    grid.OnPaneCommand(0, 32828);  // previous key frame
    ASSERT_TRUE(PumpUntil([&] { return Frame(0) == nextKey - kRecGop; })) << Frame(0);
    EXPECT_TRUE(grid.GetPlayer().IsPaused());
}

TEST_F(VideoGridTest, FasterAdvancesFasterThanNormal)
{
    ASSERT_TRUE(grid.PlayGroupAt(1));
    ASSERT_TRUE(PumpUntil([&] { return grid.GetPlayTime() > 200; }));
    auto advance = [&](int ms) {
        const int a = grid.GetPlayTime();
        QElapsedTimer t;
        t.start();
        Pump(ms);
        return (grid.GetPlayTime() - a) * 1000.0 / t.elapsed();
    };
    const double normal = advance(600);
    Command(1144);
    Command(1144);
    EXPECT_STREQ(grid.GetCtrlBar()->GetRateText(), L"4X");
    const double fast = advance(400);
    EXPECT_GT(fast, 2.0 * normal) << "1X " << normal << " ms/s, 4X " << fast << " ms/s";
    Command(1145);
    EXPECT_STREQ(grid.GetCtrlBar()->GetRateText(), L"2X");
}

TEST_F(VideoGridTest, MirrorAndZoomShowInThePicture)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    ASSERT_TRUE(PumpUntil([&] { return AllPanesShowPictures(4); }));
    Command(1115);
    const int f = SettledFrame();
    const QImage ref = frameid::ReferencePicture(kRecWidth, kRecHeight, 1, f);
    const QImage mirrored = ref.mirrored(true, false);
    EXPECT_LT(frameid::Difference(Shown(0), ref), frameid::Difference(Shown(0), mirrored));

    grid.OnPaneCommand(0, 32780);
    EXPECT_EQ(grid.GetMirror(0), 1);
    ASSERT_TRUE(
        PumpUntil([&] { return frameid::Difference(Shown(0), mirrored) < frameid::Difference(Shown(0), ref); }));
    grid.OnPaneCommand(0, 32781);  // not all mirrored: all on
    EXPECT_TRUE(grid.AllMirrored());
    grid.OnPaneCommand(0, 32781);  // all mirrored: all off
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid.GetMirror(i), 0);
    ASSERT_TRUE(
        PumpUntil([&] { return frameid::Difference(Shown(0), ref) < frameid::Difference(Shown(0), mirrored); }));

    // Zoom in on the selected pane: the picture shows the middle enlarged.
    grid.SelectPane(0);
    Command(1192);
    EXPECT_EQ(grid.GetVideoWnd(0)->GetZoomLevel(), 1);
    const int cw = static_cast<int>(kRecWidth / 1.2), ch = static_cast<int>(kRecHeight / 1.2);
    const QImage middle = ref.copy((kRecWidth - cw) / 2, (kRecHeight - ch) / 2, cw, ch)
                              .scaled(kRecWidth, kRecHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_TRUE(PumpUntil([&] { return frameid::Difference(Shown(0), middle) < frameid::Difference(Shown(0), ref); }));
    for (int i = 0; i < 10; ++i)
        Command(1192);
    EXPECT_EQ(grid.GetVideoWnd(0)->GetZoomLevel(), 8);
    for (int i = 0; i < 10; ++i)
        Command(1193);
    EXPECT_EQ(grid.GetVideoWnd(0)->GetZoomLevel(), 0);
}

TEST_F(VideoGridTest, ZoomedPanePansOnLeftDragNotAfterRightClick)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    CWndVideo* pane = grid.GetVideoWnd(1);
    Mouse(pane->GetView(), QEvent::MouseButtonPress, QPoint(10, 10));
    EXPECT_FALSE(pane->IsPanning()) << "level 0 never pans";
    Mouse(pane->GetView(), QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(grid.GetSelectedPane(), 1);
    grid.SetZoomLevel(1, 2);
    Mouse(pane->GetView(), QEvent::MouseButtonPress, QPoint(10, 10));
    EXPECT_TRUE(pane->IsPanning());
    Mouse(*pane, QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton, Qt::LeftButton);
    Mouse(*pane, QEvent::MouseButtonRelease, QPoint(40, 30));
    EXPECT_FALSE(pane->IsPanning());
    // A right click starts what a click does, but the menu ends the pan.
    PressInPopup({Qt::Key_Escape});
    Mouse(pane->GetView(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton);
    Mouse(pane->GetView(), QEvent::MouseButtonRelease, QPoint(10, 10), Qt::RightButton);
    Pump(50);
    EXPECT_FALSE(pane->IsPanning());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(VideoGridTest, SavePictureWritesAJpegOfTheShownFrame)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    ASSERT_TRUE(PumpUntil([&] { return AllPanesShowPictures(4); }));
    Command(1115);
    grid.SelectPane(2);
    const int f = SettledFrame(2);
    std::wstring proposed;
    const std::wstring base = (env.Folder() + "/shot").toStdWString();
    AfxSetFileDialogChooser([&](const FileDialogRequest& req, std::wstring& chosen) {
        proposed = req.proposedName;
        chosen = base;  // typed without an extension
        return true;
    });
    Command(1119);
    EXPECT_EQ(proposed.size(), std::string("2026-12-14 10-00-00_3").size());
    EXPECT_EQ(proposed.substr(proposed.size() - 2), L"_3");
    const QString file = QString::fromStdWString(base) + ".jpg";
    ASSERT_TRUE(QFile::exists(file));
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull());
    double diff = 0;
    EXPECT_EQ(frameid::IdentifyFrame(saved, 3, kRecWidth, kRecHeight, 0, kClipFrames - 1, &diff), f);
    EXPECT_TRUE(boxes.empty());

    // A picture that cannot be saved says why, and where it was to go.
    struct Refusal {
        const char* what;
        QString folder;
        FailingFolder::Kind kind;  // of the file system made there, unless the folder is missing
        std::vector<int> reasons;  // texts any one of which is the reason
    };
    const Refusal refusals[] = {
        {"no such folder", QStringLiteral("/no/such/folder"), FailingFolder::ReadOnly, {12288}},
        // Root writes into a folder without write permission: only a read-only disk stops it.
        {"read-only", env.Folder() + "/read-only", FailingFolder::ReadOnly, {::geteuid() == 0 ? 12287 : 12286}},
        {"full", env.Folder() + "/full", FailingFolder::FullDisk, {12285}},
    };
    // Cases whose folder cannot be made here (no mount) run no check: the test then skips, naming them.
    std::string notRun;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<FailingFolder> special;
        if (!r.folder.startsWith(QStringLiteral("/no/"))) {
            special = std::make_unique<FailingFolder>(r.folder, r.kind);
            if (!special->Ok()) {
                ASSERT_FALSE(FailingFolder::MountsRequired()) << special->Why();
                notRun += std::string(notRun.empty() ? "" : "; ") + r.what + ": " + special->Why();
                continue;
            }
        }
        const std::wstring target = (r.folder + "/picture.jpg").toStdWString();
        AfxSetFileDialogChooser([&](const FileDialogRequest&, std::wstring& chosen) {
            chosen = target;
            return true;
        });
        boxes.clear();
        if (special) special->Arm();
        Command(1119);
        if (special) special->Disarm();
        ASSERT_EQ(boxes.size(), 1u);
        const CString shown = boxes[0];
        bool named = false;
        for (int reason : r.reasons)
            named = named || shown.Find(LangString(reason)) >= 0;
        EXPECT_TRUE(named) << CStringToUtf8(shown).GetString();
        EXPECT_GE(shown.Find((r.folder + "/").toStdWString().c_str()), 0) << CStringToUtf8(shown).GetString();
        EXPECT_FALSE(QFile::exists(r.folder + "/picture.jpg"));
    }
    EXPECT_STREQ(CDlgVideo::DefaultPictureName(SYSTEMTIME{2024, 3, 0, 5, 14, 7, 9, 0}, 2), L"2024-03-05 14-07-09_3");
    if (!notRun.empty()) GTEST_SKIP() << "cases not run: " << notRun;
}

// While playback goes on, the picture saved is the one shown at the click, not the one shown when
// the name dialog closes, and its default name is the recording time of that picture; the dialog
// opens in the user's pictures folder.
TEST_F(VideoGridTest, SnapshotIsThePictureShownAtTheClick)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    grid.SelectPane(2);
    ASSERT_TRUE(PumpUntil([&] { return Frame(2) >= kRecFps; }));
    // Taken as it is at the click and identified later: identifying takes a few frames' time.
    QImage atClick;
    int shownAtClick = -1;
    std::wstring proposed, initialDir;
    int shownAtSave = -1;
    const std::wstring base = (env.Folder() + "/playing").toStdWString();
    AfxSetFileDialogChooser([&](const FileDialogRequest& req, std::wstring& chosen) {
        proposed = req.proposedName;
        initialDir = req.initialDir;
        shownAtClick = frameid::IdentifyFrame(atClick, 3, kRecWidth, kRecHeight, 0, kClipFrames - 1);
        // The user takes a while to name it: playback moves on meanwhile.
        EXPECT_TRUE(PumpUntil([&] { return Frame(2) >= shownAtClick + 12; }));
        shownAtSave = Frame(2);
        chosen = base;
        return true;
    });
    atClick = Shown(2);
    Command(1119);
    ASSERT_GE(shownAtClick, kRecFps);
    EXPECT_GE(shownAtSave, shownAtClick + 12);
    const QImage saved(QString::fromStdWString(base) + ".jpg");
    ASSERT_FALSE(saved.isNull());
    const int f = frameid::IdentifyFrame(saved, 3, kRecWidth, kRecHeight, 0, kClipFrames - 1);
    // A frame may be presented between reading the pane and the click.
    EXPECT_GE(f, shownAtClick);
    EXPECT_LE(f, shownAtClick + 1);
    const SYSTEMTIME start = rec->groups[0].group.stStart;
    std::vector<std::wstring> names;
    for (int frame : {f, f + 1}) {
        const int64_t t = SystemTimeToTime64(start, FALSE) + frame / kRecFps;
        names.push_back(CDlgVideo::DefaultPictureName(Time64ToSystemTime(t, FALSE), 2).str());
    }
    EXPECT_TRUE(proposed == names[0] || proposed == names[1]) << QString::fromStdWString(proposed).toStdString();
    EXPECT_EQ(QDir(QString::fromStdWString(initialDir)).canonicalPath().toStdString(),
              QDir(QDir::homePath() + "/Pictures/Korvane").canonicalPath().toStdString());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(VideoGridTest, EndOfAGroupPlaysTheNextOrStopsOrWraps)
{
    ASSERT_TRUE(grid.PlayGroupAt(1));
    const DWORD gen = grid.GetPlayer().GetGeneration();
    grid.GetPlayer().SetPlayTime(5500);
    ASSERT_TRUE(PumpUntil([&] { return grid.GetCurGroup() == 2 && grid.IsOpen(); }, 15000));
    EXPECT_EQ(grid.GetOpenCount(), 9);
    // A stale end (of the group played before) is dropped.
    grid.SendMessage(WM_PLAY_END, gen, 0);
    EXPECT_EQ(grid.GetCurGroup(), 2);
    EXPECT_TRUE(grid.IsOpen());

    // The last group with LOOP clear: playback stops.
    grid.GetPlayer().SetPlayTime(5500);
    ASSERT_TRUE(PumpUntil([&] { return !grid.IsOpen(); }, 15000));
    EXPECT_EQ(grid.GetCurGroup(), 2);

    // With LOOP set it wraps to the first.
    env.SetIni(L"VIDEO", L"LOOP", L"1");
    ASSERT_TRUE(grid.PlayGroupAt(2));
    grid.GetPlayer().SetPlayTime(5500);
    ASSERT_TRUE(PumpUntil([&] { return grid.GetCurGroup() == 0 && grid.IsOpen(); }, 15000));
    EXPECT_EQ(grid.GetOpenCount(), 4);
}

TEST_F(VideoGridTest, PlayFileComparesWholePaths)
{
    const std::string file = rec->groups[1].group.szFile[2];
    EXPECT_TRUE(grid.PlayFile(QString::fromStdString(file).toStdWString().c_str()));
    EXPECT_EQ(grid.GetCurGroup(), 1);
    grid.StopPlay();
    EXPECT_FALSE(grid.PlayFile((QString::fromStdString(file) + "x").toStdWString().c_str()));
    EXPECT_FALSE(grid.PlayFile(QString::fromStdString(file.substr(0, file.size() - 1)).toStdWString().c_str()));
    EXPECT_FALSE(grid.PlayFile(L""));
    EXPECT_FALSE(grid.IsOpen());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(VideoGridTest, AGroupWhoseFilesAreGoneShowsTheOpenFailure)
{
    std::vector<_tagRecGroupEx> list = rec->groups;
    _tagRecGroupEx gone = list[0];
    std::snprintf(gone.group.szFile[0], 260, "%s", (env.Folder().toStdString() + "/missing-0.h264").c_str());
    std::snprintf(gone.group.szFile[1], 260, "%s", (env.Folder().toStdString() + "/missing-1.h264").c_str());
    gone.group.nCount = 2;
    list.insert(list.begin(), gone);
    grid.SetGroupList(&list);
    EXPECT_FALSE(grid.PlayGroupAt(0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0], LangString(10501));
    EXPECT_FALSE(grid.IsOpen());
    // The next group still plays.
    EXPECT_TRUE(grid.PlayGroupAt(1));
}

TEST_F(VideoGridTest, TruncatedAndDamagedFilesEndCleanly)
{
    namespace fs = std::filesystem;
    // A private copy of the first group: one file damaged in the middle, the others cut while playing.
    _tagRecGroupEx copy = rec->groups[0];
    for (int i = 0; i < copy.group.nCount; ++i) {
        const fs::path src = copy.group.szFile[i];
        const fs::path dst = fs::path(env.Folder().toStdString()) / src.filename();
        fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
        std::snprintf(copy.group.szFile[i], 260, "%s", dst.string().c_str());
    }
    {
        std::fstream f(copy.group.szFile[3], std::ios::in | std::ios::out | std::ios::binary);
        const auto size = fs::file_size(copy.group.szFile[3]);
        f.seekp(static_cast<std::streamoff>(size / 2));
        for (int i = 0; i < 4096; ++i)
            f.put(static_cast<char>((i * 7919) & 0xFF));
    }
    std::vector<_tagRecGroupEx> list{copy};
    grid.SetGroupList(&list);
    ASSERT_TRUE(grid.PlayGroupAt(0));
    ASSERT_TRUE(PumpUntil([&] { return grid.GetPlayTime() > 500; }));
    for (int i = 0; i < 3; ++i)
        fs::resize_file(copy.group.szFile[i], fs::file_size(copy.group.szFile[i]) / 2);
    grid.GetPlayer().SetPlayRate(2);
    // The group plays out (or ends early) and, as the last one, stops; nothing hangs.
    EXPECT_TRUE(PumpUntil([&] { return !grid.IsOpen(); }, 30000));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(VideoGridTest, VolumeReleaseAndHoverTime)
{
    ASSERT_TRUE(grid.PlayGroupAt(0));
    CDlgCtrlBar* bar = grid.GetCtrlBar();
    EXPECT_EQ(bar->GetVolumeSlider().GetPos(), 50);
    EXPECT_EQ(grid.GetPlayer().GetVolume(), 50) << "slider and sound agree from the start";
    grid.SendMessage(WM_PROGRESS_RELEASE, IDC_VOLUME_SLIDER, 0);
    EXPECT_FALSE(grid.IsSoundWanted());
    EXPECT_FALSE(bar->IsSoundShownOn());
    Command(5175);  // volume up from 0: a tenth of the range, sound on again
    EXPECT_EQ(bar->GetVolumeSlider().GetPos(), 10);
    EXPECT_TRUE(grid.IsSoundWanted());
    EXPECT_TRUE(bar->IsSoundShownOn());
    EXPECT_EQ(grid.GetPlayer().GetVolume(), 10);
    Command(5176);
    EXPECT_FALSE(grid.IsSoundWanted());

    // The hover time: x as a signed value, kept inside the slider.
    CRect rc;
    bar->GetPositionSlider().GetClientRect(&rc);
    grid.SendMessage(WM_PROGRESS_HOVER, IDC_POSITION_SLIDER, MAKELPARAM(static_cast<WORD>(-16), 3));
    EXPECT_STREQ(bar->GetToolTip().GetToolText(&bar->GetPositionSlider()), L"2026-12-14 10:00:00");
    grid.SendMessage(WM_PROGRESS_HOVER, IDC_POSITION_SLIDER, MAKELPARAM(static_cast<WORD>(rc.Width() + 500), 3));
    EXPECT_STREQ(bar->GetToolTip().GetToolText(&bar->GetPositionSlider()), L"2026-12-14 10:00:06");
    grid.SendMessage(WM_PROGRESS_HOVER, IDC_POSITION_SLIDER, MAKELPARAM(static_cast<WORD>(rc.Width() / 2), 3));
    EXPECT_STREQ(bar->GetToolTip().GetToolText(&bar->GetPositionSlider()), L"2026-12-14 10:00:03");
}
