// The video grid inside the real main window, driven as a user drives it, on a generated day of two
// 4-channel clips and one 9-channel clip: a dropped channel file plays its group, the picker marks
// the group playing, keys reach the grid, the map vehicle follows the drive; a group whose files
// went before it opens; frames of the recording played before reach nothing of the next; and a
// recording without information frames plays without vehicle or message.
#include "KorvaneDlg.h"

#include <vexor/AvPlayApi.h>

#include <corda.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <win/ui/VideoSurface.h>

#include "../appmain/main_dlg_support.h"
#include "../appmain/search_support.h"
#include "BFrameMaker.h"
#include "DlgCtrlBar.h"
#include "DlgCurve.h"
#include "DlgPanelVideo.h"
#include "DlgVideo.h"
#include "FrameId.h"
#include "GpsText.h"
#include "Language.h"
#include "Shots.h"
#include "recgen/AviWriter.h"
#include "recgen/Drive.h"
#include "recgen/QelsWriter.h"
#include "video_env_rec.h"
#include "../../platform/map/src/MapRegistry.h"
#include "EngineMapEnv.h"
#include "../../platform/map/src/MapView.h"

namespace fs = std::filesystem;
using namespace searchtest;
using apptest::Pump;
using videotest::kClipFrames;
using videotest::kRecFps;
using videotest::kRecGop;
using videotest::kRecHeight;
using videotest::kRecWidth;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new apptest::EngineAndMap());

// One AVI channel file of the recorders' naming, with pictures only: no sound, no information chunks.
void WriteBareAvi(const std::string& dayFolder, int hour, int minute, int channel, int seconds)
{
    recgen::EncoderConfig c;
    c.width = kRecWidth;
    c.height = kRecHeight;
    c.fps = kRecFps;
    c.gop = kRecGop;
    c.channel = channel + 1;
    const std::vector<recgen::EncodedFrame> pictures = recgen::EncodeFrames(c, seconds * kRecFps);
    ASSERT_FALSE(pictures.empty());
    recgen::AviWriterConfig config;
    config.nWidth = kRecWidth;
    config.nHeight = kRecHeight;
    config.dwRate = static_cast<uint32_t>(kRecFps);
    config.bAudioStream = false;
    config.privateHeader = recgen::MakeAviPrivateHeader({"KV0009-SERIAL", "", "KV-BARE", "", "KV-FW-1.0"});
    recgen::CAviWriter w;
    ASSERT_TRUE(w.Open(dayFolder + recgen::MakeAviRecordingName(hour, minute, 0, false, channel), config));
    for (const recgen::EncodedFrame& f : pictures)
        ASSERT_TRUE(w.AddVideo(f.data.data(), f.data.size(), f.key));
    ASSERT_TRUE(w.Close());
}

class PlaybackMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec = &videotest::TheRecordings();
        ASSERT_EQ(rec->groups.size(), 3u);
        // A private copy of the day: tests delete and add files in it.
        m_day = m_tree.Path() + "/" + recgen::DayFolderName(2026, 12, 14) + "/";
        fs::create_directories(m_day);
        for (const auto& entry : fs::directory_iterator(rec->day)) {
            fs::copy_file(entry.path(), m_day + entry.path().filename().string());
        }
        CSetting* s = CSetting::GetInstance();
        s->LoadSettings(L"korvane");
        s->m_nCarTimeout = 0;    // every fix moves the map
        s->SetMapType(1, 1, 0);  // positions as they are, with a track
        s->SetShowMap(1);
        s->SetLoop(0);
        ASSERT_TRUE(m_dlg.Create(CKorvaneDlg::IDD, nullptr));
        m_dlg.MoveWindow(0, 0, 1280, 800);
        m_dlg.ShowWindow(SW_SHOW);
        ASSERT_NE(m_dlg.GetVideoPanel(), nullptr);
        m_view = corda::FindMapView(m_dlg.GetMap().GetMapHandle());
        ASSERT_NE(m_view, nullptr);
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd() != nullptr) m_dlg.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CDlgVideo& Grid() { return m_dlg.GetVideoPanel()->GetVideo(); }
    CDlgCurve& Curves() { return m_dlg.GetVideoPanel()->GetCurve(); }
    CWndPicker& Picker() { return m_dlg.GetVideoPanel()->GetPicker().GetPicker(); }
    // The copy of a file of the shared recordings.
    std::string Copy(int group, int channel) const
    {
        return m_day + fs::path(rec->groups[static_cast<size_t>(group)].group.szFile[channel]).filename().string();
    }
    // A file dragged from the desktop and dropped on the main window.
    void Drop(const std::string& path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QWidget* w = m_dlg.GetWidget();
        const QPoint at(200, 200);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the main window takes files";
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drop);
    }
    bool PlaysGroup(int index, int timeoutMs = 30000)
    {
        return PumpUntil([&] { return Grid().IsOpen() && Grid().GetCurGroup() == index; }, timeoutMs);
    }
    QImage Shown(int pane)
    {
        auto surface = win::ui::VideoSurface::ForWindow(Grid().GetVideoWnd(pane)->GetViewHwnd());
        return surface ? surface->LatestFrame() : QImage();
    }
    // The frame number pane shows of channel pane + 1; diff tells how well the channel matched.
    int Frame(int pane, double* diff = nullptr)
    {
        return frameid::IdentifyFrame(Shown(pane), pane + 1, kRecWidth, kRecHeight, 0, kClipFrames - 1, diff);
    }
    bool PanesShowTheirChannels(int n)
    {
        for (int i = 0; i < n; ++i) {
            double diff = 1e9;
            if (Shown(i).isNull() || Frame(i, &diff) < 0 || diff >= 25.0) return false;
        }
        return true;
    }
    int VisiblePanes()
    {
        int n = 0;
        for (int i = 0; i < kVideoPaneCount; ++i)
            n += Grid().GetVideoWnd(i)->IsWindowVisible() ? 1 : 0;
        return n;
    }
    // Keys as the keyboard delivers them to the main window.
    void Key(int key) { KeyOn(m_dlg.GetWidget(), key); }
    // A double click on the picker cell of a group, as the user plays it from there.
    void DoubleClickCell(int index)
    {
        CWndPicker& picker = Picker();
        picker.ScrollToItem(index);
        const CRect items = picker.GetItemRect();
        long sx = 0, sy = 0, n = 0;
        for (int y = items.top; y < items.bottom; y += 2) {
            for (int x = items.left; x < items.right; x += 2) {
                if (picker.HitTest(x, y) != index) continue;
                sx += x, sy += y, ++n;
            }
        }
        ASSERT_GT(n, 0) << "cell " << index << " is not shown";
        apptest::DoubleClick(picker, QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n)));
    }
    size_t SensorSamples()
    {
        size_t n = 0;
        for (const auto& day : Curves().m_wndSensor.GetDays())
            n += day.axis[0].size();
        return n;
    }
    bool Flush()
    {
        if (m_log.GetSafeHwnd() == nullptr && !m_log.Make()) return false;
        return m_log.Flush();
    }

    ScopedHome m_home;
    maintest::CMainApp m_app{&m_dlg};
    BoxRecorder m_boxes;
    TempFolder m_tree;
    const videotest::Recordings* rec = nullptr;
    std::string m_day;
    CKorvaneDlg m_dlg;
    CMessageLog m_log;
    corda::MapView* m_view = nullptr;
};

}  // namespace

TEST_F(PlaybackMain, ADroppedFilePlaysItsGroupThePickerFollowsKeysAndTheMapToo)
{
    Drop(Copy(1, 2));
    ASSERT_TRUE(PlaysGroup(1));
    EXPECT_TRUE(PumpUntil([&] { return m_dlg.IsVideoPageVisible() != FALSE; }));
    EXPECT_EQ(Grid().GetOpenCount(), 4);
    EXPECT_EQ(VisiblePanes(), 4);
    EXPECT_TRUE(PumpUntil([&] { return Picker().GetCount() == 3 && Picker().GetSelection() == 1; }))
        << "selected cell " << Picker().GetSelection() << " of " << Picker().GetCount();
    ASSERT_TRUE(PumpUntil([&] { return PanesShowTheirChannels(4); }));

    // The vehicle stands on a fix of the generator's drive for that clip (10:01), its balloon tells
    // the clip's time and the speed kept.
    ASSERT_TRUE(PumpUntil([&] {
        const corda::Vehicle* v = m_view->FindVehicle(0);
        return v != nullptr && v->placed;
    }));
    ASSERT_TRUE(PumpUntil([&] { return Grid().GetPlayTime() >= 1500; }));
    const corda::Vehicle* v = m_view->FindVehicle(0);
    recgen::DriveConfig drive;
    drive.seed = 1 + 10 * 60 + 1;
    drive.invalidEverySec = 45;
    bool onTheDrive = false;
    for (int second = 0; second <= 6 && !onTheDrive; ++second) {
        const recgen::GpsFix fix = recgen::Drive(drive).At(int64_t{second} * 1'000'000).gps;
        onTheDrive = std::abs(fix.longitude - v->pos.lon) < 1e-6 && std::abs(fix.latitude - v->pos.lat) < 1e-6;
    }
    EXPECT_TRUE(onTheDrive) << v->pos.lon << ", " << v->pos.lat;
    const std::wstring balloon = v->balloon.PlainText();
    EXPECT_NE(balloon.find(L"2026-12-14 10:01:0"), std::wstring::npos);
    EXPECT_NE(balloon.find(static_cast<const wchar_t*>(FormatSpeed(m_dlg.GetSpeed(), 1))), std::wstring::npos);
    Pump(300);  // the panes paint what they were given
    WriteShot(m_dlg.GetVideoPanel()->GetWidget(), "video-4panes.png");

    // Space pauses (the picture stays) and plays again.
    Key(Qt::Key_Space);
    ASSERT_TRUE(PumpUntil([&] { return Grid().GetPlayer().IsPaused() != FALSE; }));
    Pump(200);
    const int paused = Frame(0);
    Pump(400);
    EXPECT_EQ(Frame(0), paused);
    EXPECT_TRUE(Grid().GetCtrlBar()->IsPlayShown());
    Key(Qt::Key_Space);
    ASSERT_TRUE(PumpUntil([&] { return !Grid().GetPlayer().IsPaused(); }));

    // Right and Left change the rate; Page Down plays the next group, the 9-channel one, in nine.
    Key(Qt::Key_Right);
    EXPECT_TRUE(PumpUntil([&] { return CString(Grid().GetCtrlBar()->GetRateText()) == L"2X"; }));
    Key(Qt::Key_Left);
    EXPECT_TRUE(PumpUntil([&] { return CString(Grid().GetCtrlBar()->GetRateText()) == L"1X"; }));
    Key(Qt::Key_PageDown);
    ASSERT_TRUE(PlaysGroup(2));
    EXPECT_EQ(Grid().GetOpenCount(), 9);
    EXPECT_EQ(VisiblePanes(), 9);
    EXPECT_EQ(Picker().GetSelection(), 2);
    ASSERT_TRUE(PumpUntil([&] { return PanesShowTheirChannels(9); }));
    Pump(300);
    WriteShot(m_dlg.GetVideoPanel()->GetWidget(), "video-9panes.png");

    // A double click on the first cell plays the first group and selects its cell.
    DoubleClickCell(0);
    ASSERT_TRUE(PlaysGroup(0));
    EXPECT_EQ(Picker().GetSelection(), 0);
    EXPECT_EQ(Grid().GetOpenCount(), 4);
    EXPECT_TRUE(m_boxes.m_texts.empty());
}

// The files of a group go after the list was made: opening it says 10501 once, the list, the page
// and the picker's cells stay; the picker marks the group chosen, and the G-sensor curve keeps
// nothing of the recording played before.
TEST_F(PlaybackMain, AGroupWhoseFilesWentBeforeItOpens)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg.IsLoadingVisible() && Grid().GetGroupList().size() == 3; }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return Picker().GetCount() == 3; }));
    DoubleClickCell(1);
    ASSERT_TRUE(PlaysGroup(1));
    ASSERT_TRUE(PumpUntil([&] { return SensorSamples() >= 2; }, 30000));
    const std::vector<std::string> rows = maintest::RowsOf(m_dlg);

    for (int i = 0; i < rec->groups[0].group.nCount; ++i)
        ASSERT_TRUE(fs::remove(Copy(0, i)));
    DoubleClickCell(0);
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.m_texts.empty(); }));
    EXPECT_FALSE(Grid().IsOpen());
    EXPECT_EQ(Grid().GetCurGroup(), 0);
    EXPECT_EQ(Picker().GetSelection(), 0);
    EXPECT_EQ(SensorSamples(), 0u);
    // Whatever was still on its way from the recording played before arrives now, and goes nowhere.
    ASSERT_TRUE(Flush());
    Pump(300);
    EXPECT_EQ(SensorSamples(), 0u);
    ASSERT_EQ(m_boxes.m_texts.size(), 1u);
    EXPECT_EQ(m_boxes.m_texts[0], LangString(10501));
    EXPECT_EQ(maintest::RowsOf(m_dlg), rows);
    EXPECT_EQ(Picker().GetCount(), 3);
    EXPECT_TRUE(m_dlg.IsVideoPageVisible());
    EXPECT_EQ(m_view->FindVehicle(0), nullptr);

    // The next group still plays.
    DoubleClickCell(2);
    EXPECT_TRUE(PlaysGroup(2));
    EXPECT_EQ(m_boxes.m_texts.size(), 1u);
}

// Frames the engine posted for the handle just closed are still queued when the next group opens:
// none of them reaches the new recording's curves or the map, while the new recording's own do.
TEST_F(PlaybackMain, FramesOfTheRecordingPlayedBeforeReachNothingOfTheNext)
{
    Drop(Copy(0, 0));
    ASSERT_TRUE(PlaysGroup(0));
    ASSERT_TRUE(PumpUntil([&] { return SensorSamples() >= 1; }, 30000));
    Grid().GetPlayer().Pause(TRUE);
    ASSERT_TRUE(Flush());
    _tagRecFileInfo info{};
    Grid().GetFileInfo(&info);

    // 400 km/h and a G-sensor X of +6.25 G: values the drive never has.
    _tagGpsInfo fix{};
    fix.bValid = 1;
    fix.nSpeedUnit = 1;
    fix.wSpeed = 40000;
    fix.dLongitude = 10.5;
    fix.dLatitude = 50.5;
    _tagSensorInfo sensor{};
    sensor.nX = 100;
    sensor.nScale = 16;
    BFrameMaker frame;
    frame.Add(BFRAME_GPS, fix).Add(BFRAME_SENSOR, sensor);
    std::thread engine([&] {
        for (int second = 1; second <= 4; ++second) {
            const int64_t t = info.llStartTime + int64_t{second} * 1'000'000;
            CKorvaneDlg::BFrameCallBack(0, &frame.frame, frame.used, static_cast<DWORD>(t),
                                        static_cast<DWORD>(static_cast<uint64_t>(t) >> 32), &m_dlg);
        }
    });
    engine.join();
    // The next group opens before the queue is looked at again.
    Key(Qt::Key_PageDown);
    ASSERT_TRUE(PlaysGroup(1));
    ASSERT_TRUE(
        PumpUntil([&] { return SensorSamples() >= 2 && !Curves().m_wndSpeed.GetCurve().GetPoints().empty(); }, 30000));
    for (const CurvePoint& p : Curves().m_wndSpeed.GetCurve().GetPoints())
        EXPECT_LT(p.y, 300) << "at " << p.x;
    for (const auto& day : Curves().m_wndSensor.GetDays()) {
        for (const CWndSensor::SensorPoint& p : day.axis[0])
            EXPECT_LT(p.value, 2048) << "at " << p.second;
    }
    const corda::Vehicle* v = m_view->FindVehicle(0);
    if (v != nullptr) {
        EXPECT_GT(std::abs(v->pos.lon - 10.5), 1.0);
    }
    EXPECT_NE(m_dlg.GetSpeed(), 40000);
}

// A recording without information frames plays to its end and stops: no vehicle, no speed, no
// G-sensor samples, no message.
TEST_F(PlaybackMain, ARecordingWithoutInformationFramesPlaysWithoutVehicleOrMessage)
{
    const std::string bareDay = m_tree.Path() + "/" + recgen::DayFolderName(2026, 12, 15) + "/";
    fs::create_directories(bareDay);
    for (int ch = 0; ch < 2; ++ch)
        WriteBareAvi(bareDay, 11, 0, ch, 3);
    Drop(bareDay + recgen::MakeAviRecordingName(11, 0, 0, false, 1));
    ASSERT_TRUE(PumpUntil([&] { return Grid().IsOpen() != FALSE; }, 30000));
    EXPECT_EQ(Grid().GetOpenCount(), 2);
    ASSERT_TRUE(PumpUntil([&] { return PanesShowTheirChannels(2); }));
    ASSERT_TRUE(PumpUntil([&] { return Grid().GetPlayTime() >= 1500; }));
    // The last group with LOOP clear: the end stops playback.
    ASSERT_TRUE(PumpUntil([&] { return !Grid().IsOpen(); }, 30000));
    ASSERT_TRUE(Flush());
    EXPECT_EQ(m_view->FindVehicle(0), nullptr);
    EXPECT_TRUE(Curves().m_wndSpeed.GetCurve().GetPoints().empty());
    EXPECT_EQ(SensorSamples(), 0u);
    EXPECT_FALSE(m_dlg.IsSpeedValid());
    EXPECT_TRUE(m_boxes.m_texts.empty());
}
