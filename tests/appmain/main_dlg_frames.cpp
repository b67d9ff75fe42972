// The main window's information frames: frames handed over on an engine thread reach the speed,
// G-sensor and input curves of the Video page block by block; the speed kept for the print page;
// the map moved at most once per update interval; a map type chosen on the map saved with a
// restart; and a generated recording played in the Video page with its curves (no input states: the
// format defines none), on-screen lines and map vehicle following the drive.
#include "KorvaneDlg.h"

#include <vexor/AvPlayApi.h>

#include <corda.h>

#include <GpsDataExport.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "AVPlayer.h"
#include "AppTestEnv.h"
#include "BFrameMaker.h"
#include "DlgCtrlBar.h"
#include "DlgCurve.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgVideo.h"
#include "ExcelRow.h"
#include "GpsText.h"
#include "Language.h"
#include "Setting.h"
#include "Shots.h"
#include "../appcurves/TreeClicks.h"
#include "recgen/Drive.h"
#include "search_support.h"
#include "win/profile.h"
#include "win/text.h"
#include "win/ui/QtBridge.h"
#include "../../platform/map/src/MapRegistry.h"
#include "EngineMapEnv.h"
#include "../../platform/map/src/MapView.h"

using namespace searchtest;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new apptest::EngineAndMap());

constexpr int64_t kStartUs = 5'000'000'000;  // the file's own timeline
constexpr int kStartSecond = 10 * 3600;      // 10:00:00

_tagRecFileInfo FileInfo()
{
    _tagRecFileInfo info{};
    info.stStart.wYear = 2026;
    info.stStart.wMonth = 12;
    info.stStart.wDay = 14;
    info.stStart.wHour = 10;
    info.nDuration = 60000;
    info.llStartTime = kStartUs;
    info.llEndTime = kStartUs + 60'000'000;
    info.nFrameRate = 25;
    return info;
}

using Frame = BFrameMaker;

_tagGpsInfo Fix(int valid, int unit, int speed, double lon = 114.0579, double lat = 22.5431)
{
    _tagGpsInfo g{};
    g.bValid = valid;
    g.nSpeedUnit = unit;
    g.wSpeed = static_cast<uint16_t>(speed);
    g.wDirection = 90;
    g.dLongitude = lon;
    g.dLatitude = lat;
    return g;
}

_tagSensorInfo Sensor(int x, int y, int z, int scale)
{
    _tagSensorInfo s{};
    s.nX = static_cast<int16_t>(x), s.nY = static_cast<int16_t>(y), s.nZ = static_cast<int16_t>(z);
    s.nScale = static_cast<int16_t>(scale);
    return s;
}

_tagIOInfo Inputs(uint8_t bits)
{
    _tagIOInfo io{};
    io.byFlag0 = 1;
    io.byInputs = bits;
    return io;
}

// Hands the frame over the way the engine does: from a thread of its own.
void DeliverOnEngineThread(CKorvaneDlg& dlg, const Frame& frame, int64_t timeUs, int delivered = -1)
{
    std::thread engine([&] {
        CKorvaneDlg::BFrameCallBack(0, &frame.frame, delivered < 0 ? frame.used : delivered, static_cast<DWORD>(timeUs),
                                    static_cast<DWORD>(static_cast<uint64_t>(timeUs) >> 32), &dlg);
    });
    engine.join();
}

class CFramesApp : public CWinApp {};

class MainDlgFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSetting::GetInstance()->LoadSettings(L"korvane");
        CSetting::GetInstance()->m_nCarTimeout = 2000;
        CSetting::GetInstance()->SetMapType(1, 1, 0);  // positions shown as they are, with a track
        ASSERT_TRUE(m_dlg.Create(CKorvaneDlg::IDD, nullptr));
        ASSERT_NE(m_dlg.GetVideoPanel(), nullptr);
        m_dlg.RegisterInfoFrames(m_player);  // no playback handle: only the frames' target is set
        const _tagRecFileInfo info = FileInfo();
        m_dlg.SetPlayFileInfo(&info);
        ASSERT_TRUE(Flush());
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd() != nullptr) m_dlg.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CDlgCurve& Panel() { return m_dlg.GetVideoPanel()->GetCurve(); }
    bool Flush()
    {
        if (m_log.GetSafeHwnd() == nullptr && !m_log.Make()) return false;
        return m_log.Flush();
    }
    size_t InputSamples() { return Panel().m_wndIO.GetLine(0).GetSamples().size(); }
    // The map of the Video page's map frame, as the main window shows it.
    corda::MapView* Map() { return corda::FindMapView(m_dlg.GetMap().GetMapHandle()); }

    ScopedHome m_home;
    BoxRecorder m_boxes;
    CKorvaneDlg m_dlg;
    CAVPlayer m_player;
    CMessageLog m_log;
};

}  // namespace

// Which blocks of a frame reach which curve, and with what value.
TEST_F(MainDlgFrames, EachBlockReachesItsCurve)
{
    struct Case {
        const char* name;
        Frame frame;
        int delivered;       // -1: the whole frame
        size_t speedPoints;  // 0 or 1
        int speedY;
        bool sensor;
        int sensorX, sensorY;  // 1/1024 G
        bool inputs;
    };
    std::vector<Case> cases = {
        {"all three",
         Frame()
             .Add(BFRAME_GPS, Fix(1, 1, 4321))
             .Add(BFRAME_SENSOR, Sensor(16, -8, 4, 16))
             .Add(BFRAME_IO, Inputs(0x05)),
         -1, 1, 43, true, 1024, -512, true},
        {"an invalid fix still moves the next blocks by 44",
         Frame()
             .Add(BFRAME_GPS, Fix(0, 1, 4321))
             .Add(BFRAME_SENSOR, Sensor(-16, 8, 4, 16))
             .Add(BFRAME_IO, Inputs(0x05)),
         -1, 0, 0, true, -1024, 512, true},
        {"without a fix the sample follows the head",
         Frame().Add(BFRAME_SENSOR, Sensor(7, 3, 1, 2)).Add(BFRAME_IO, Inputs(0x05)), -1, 0, 0, true, 3584, 1536, true},
        {"values without a scale are no sample, the inputs are 24 bytes on",
         Frame().Add(BFRAME_GPS, Fix(1, 1, 9000)).Add(BFRAME_SENSOR, Sensor(5, -3, 5, 0)).Add(BFRAME_IO, Inputs(0x05)),
         -1, 1, 90, false, 0, 0, true},
        {"an empty block without a scale is no sample",
         Frame().Add(BFRAME_GPS, Fix(1, 1, 9000)).Add(BFRAME_SENSOR, Sensor(0, 0, 0, 0)).Add(BFRAME_IO, Inputs(0x05)),
         -1, 1, 90, false, 0, 0, true},
        {"delivery ending inside the inputs",
         Frame()
             .Add(BFRAME_GPS, Fix(1, 1, 4321))
             .Add(BFRAME_SENSOR, Sensor(16, -8, 4, 16))
             .Add(BFRAME_IO, Inputs(0x05)),
         90, 1, 43, true, 1024, -512, false},
    };
    int second = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _tagRecFileInfo info = FileInfo();
        m_dlg.SetPlayFileInfo(&info);
        Panel().m_wndSensor.ClearSamples();
        second += 2;
        DeliverOnEngineThread(m_dlg, c.frame, kStartUs + second * 1'000'000LL, c.delivered);
        // The input record is posted last: once it (or, without it, a marker frame) is handled,
        // the others are too.
        if (!c.inputs)
            DeliverOnEngineThread(m_dlg, Frame().Add(BFRAME_IO, Inputs(0x80)), kStartUs + second * 1'000'000LL);
        ASSERT_TRUE(PumpUntil([&] { return InputSamples() == 1; }));

        const std::vector<CurvePoint> speed = Panel().m_wndSpeed.GetCurve().GetPoints();
        ASSERT_EQ(speed.size(), c.speedPoints);
        if (!speed.empty()) {
            EXPECT_EQ(speed[0].x, kStartSecond + second);
            EXPECT_EQ(speed[0].y, c.speedY);
        }
        const auto& days = Panel().m_wndSensor.GetDays();
        ASSERT_EQ(days.size(), c.sensor ? 1u : 0u);
        if (c.sensor) {
            EXPECT_EQ(days[0].axis[0][0].second, kStartSecond + second);
            EXPECT_EQ(days[0].axis[0][0].value, c.sensorX);
            EXPECT_EQ(days[0].axis[1][0].value, c.sensorY);
        }
        const uint8_t bits = c.inputs ? 0x05 : 0x80;
        EXPECT_EQ(m_dlg.GetIOInfo().byInputs, bits);
        for (int line = 0; line < 8; ++line) {
            const auto& samples = Panel().m_wndIO.GetLine(line).GetSamples();
            ASSERT_EQ(samples.size(), 1u) << line;
            EXPECT_EQ(samples[0].state, (bits >> line) & 1) << line;
            EXPECT_EQ(samples[0].time, kStartSecond + second) << line;
        }
    }
}

// The speed in hundredths of km/h kept for the print page is 32-bit; the curve takes whole km/h.
TEST_F(MainDlgFrames, SpeedsInEveryUnit)
{
    struct Case {
        int unit, speed, kept, curve;
    } cases[] = {
        {2, 1000, 1609, 16},     // 10.00 mph
        {2, 40000, 64360, 643},  // 400 mph wrapped negative in 16 bits
        {3, 1000, 1852, 18},
        {1, 3600, 3600, 36},
    };
    int second = 0;
    for (const Case& c : cases) {
        second += 1;
        DeliverOnEngineThread(m_dlg, Frame().Add(BFRAME_GPS, Fix(1, c.unit, c.speed)).Add(BFRAME_IO, Inputs(0)),
                              kStartUs + second * 1'000'000LL);
        ASSERT_TRUE(PumpUntil([&] { return InputSamples() == static_cast<size_t>(second); }));
        EXPECT_EQ(m_dlg.GetSpeed(), c.kept) << c.unit << " " << c.speed;
        EXPECT_TRUE(m_dlg.IsSpeedValid());
        EXPECT_EQ(m_dlg.GetVideoPanel()->GetVideo().GetSpeed(), c.kept);
        EXPECT_EQ(m_dlg.GetVideoPanel()->GetVideo().GetSpeedUnit(), 1);
        EXPECT_EQ(Panel().m_wndSpeed.GetCurve().GetPoints().back().y, c.curve);
    }
}

// Two fixes 500 ms apart with an update interval of 2000 ms: both on the speed curve, the map moved
// (vehicle, track, centre saved) by the first only.
TEST_F(MainDlgFrames, TheMapMovesAtMostOncePerInterval)
{
    corda::MapView* view = Map();
    ASSERT_NE(view, nullptr);
    m_dlg.SetLastGpsTick(::GetTickCount() - 10000);  // the last map update was long ago
    DeliverOnEngineThread(m_dlg, Frame().Add(BFRAME_GPS, Fix(1, 1, 5000, 114.0500, 22.5400)).Add(BFRAME_IO, Inputs(0)),
                          kStartUs + 3'000'000);
    DeliverOnEngineThread(m_dlg, Frame().Add(BFRAME_GPS, Fix(1, 1, 5200, 114.0600, 22.5500)).Add(BFRAME_IO, Inputs(0)),
                          kStartUs + 3'500'000);
    ASSERT_TRUE(PumpUntil([&] { return InputSamples() == 2; }));
    const std::vector<CurvePoint> speed = Panel().m_wndSpeed.GetCurve().GetPoints();
    ASSERT_EQ(speed.size(), 2u);
    EXPECT_EQ(speed[0].y, 50);
    EXPECT_EQ(speed[1].y, 52);

    const corda::Vehicle* v = view->FindVehicle(0);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->pos.lon, 114.05, 1e-6);
    EXPECT_NEAR(v->pos.lat, 22.54, 1e-6);
    EXPECT_EQ(v->sector, 2);  // 90 degrees
    ASSERT_NE(m_dlg.GetMap().GetTrackId(), -1);
    EXPECT_EQ(view->FindTrack(m_dlg.GetMap().GetTrackId())->drawn.size(), 1u);
    wchar_t lon[64] = {};
    wchar_t lat[64] = {};
    GetPrivateProfileStringW(L"MAP", L"LONGITUDE", L"", lon, 64, CSetting::GetIniPath());
    GetPrivateProfileStringW(L"MAP", L"LATITUDE", L"", lat, 64, CSetting::GetIniPath());
    EXPECT_STREQ(lon, L"114.0500000");
    EXPECT_STREQ(lat, L"22.5400000");

    // Playback stops: vehicle and track go.
    m_dlg.ClearMapVehicle();
    EXPECT_EQ(view->FindVehicle(0), nullptr);
    EXPECT_EQ(m_dlg.GetMap().GetTrackId(), -1);
}

// The main window starts its map in the Video page's frame with the configured type and shows the
// map-type toolbar once the map has loaded. A type picked there: the one set does nothing, another
// is saved (track and correction kept), told with 10606, and the program closes to restart.
TEST_F(MainDlgFrames, MapTypeChosenOnTheMap)
{
    CFramesApp app;
    app.m_pMainWnd = &m_dlg;
    CSetting* s = CSetting::GetInstance();
    s->m_bRestart = 0;
    corda::MapView* view = corda::FindMapView(m_dlg.GetMap().GetMapHandle());
    ASSERT_NE(view, nullptr) << "the main window made no map";
    EXPECT_EQ(view->Type().code, 1);
    ASSERT_TRUE(PumpUntil([&] { return view->Toolbar() != nullptr && !view->Toolbar()->isHidden(); }, 30000));
    const auto typeInFile = [] { return GetPrivateProfileIntW(L"MAP", L"TYPE", -1, CSetting::GetIniPath()); };
    const auto click = [&](int code) {
        auto* button = view->Toolbar()->findChild<QWidget*>(QStringLiteral("cordaMapType%1").arg(code));
        ASSERT_NE(button, nullptr) << code;
        ClickAt(button, button->width() / 2, button->height() / 2);
    };

    // The picks are delivered in order from the event loop: the one already set comes first.
    click(1);
    for (const wchar_t* ignored : {L"", L"road", static_cast<const wchar_t*>(nullptr)})
        m_dlg.OnMapTypeChanged(ignored);
    EXPECT_TRUE(m_boxes.m_texts.empty());
    EXPECT_EQ(s->m_bRestart, 0);
    EXPECT_EQ(typeInFile(), 1);
    click(3);
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.m_texts.empty(); }));
    ASSERT_EQ(m_boxes.m_texts.size(), 1u) << "the type already set said nothing";
    EXPECT_EQ(m_boxes.m_texts[0], LangString(10606));
    EXPECT_EQ(typeInFile(), 3);
    EXPECT_EQ(s->m_nMapType, 3);
    EXPECT_EQ(GetPrivateProfileIntW(L"MAP", L"TRACKGPS", -1, CSetting::GetIniPath()), 1);
    EXPECT_EQ(GetPrivateProfileIntW(L"MAP", L"FIXGPS", -1, CSetting::GetIniPath()), 0);
    EXPECT_EQ(s->m_bRestart, 1);
    // The close request ends the window without the closing question.
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg.IsWindowVisible(); }));
    EXPECT_EQ(m_boxes.m_texts.size(), 1u);
    s->m_bRestart = 0;
    app.m_pMainWnd = nullptr;
}

// Both languages show the same map controls once the map has loaded: the map-type toolbar, with
// its captions in the language, and the zoom buttons.
class MainDlgFramesLanguage : public MainDlgFrames, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        CSetting* s = CSetting::GetInstance();
        s->LoadSettings(L"korvane");
        s->SetLang(GetParam());
        // What the program's start does for its map.
        MAP_InitLangague(s->GetLanguageName());
        MainDlgFrames::SetUp();
    }
};

TEST_P(MainDlgFramesLanguage, MapShowsTheSameControls)
{
    const bool english = GetParam() == 2;
    ASSERT_EQ(CSetting::GetInstance()->IsEnglish(), english ? TRUE : FALSE);
    corda::MapView* view = Map();
    ASSERT_NE(view, nullptr);
    // The window is not shown here: "visible" is visible within the map.
    ASSERT_TRUE(PumpUntil([&] { return view->Toolbar() != nullptr && view->Toolbar()->isVisibleTo(view); }, 30000))
        << (english ? "english" : "chinese");
    // A row of buttons, or in a map too narrow for it one button with the types as a menu.
    const bool menu = view->TypeMenuButton()->isVisibleTo(view);
    EXPECT_EQ(menu, view->width() < 400) << view->width();
    for (int code : view->OfferedTypes()) {
        auto* button = view->Toolbar()->findChild<QAbstractButton*>(QStringLiteral("cordaMapType%1").arg(code));
        ASSERT_NE(button, nullptr) << code;
        EXPECT_NE(button->isVisibleTo(view), menu) << code;
        QString text = button->text();
        if (menu) {
            const QList<QAction*> actions = view->TypeMenuButton()->menu()->actions();
            const auto it = std::find_if(actions.begin(), actions.end(),
                                         [&](QAction* a) { return a->data().toInt() == code; });
            ASSERT_NE(it, actions.end()) << code;
            text = (*it)->text();
        }
        const bool latin = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        EXPECT_EQ(latin, english) << text.toStdString();
    }
    EXPECT_GT(view->OfferedTypes().size(), 1u);
    for (const char* name : {"cordaZoomIn", "cordaZoomOut"}) {
        auto* button = view->ZoomBar()->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisibleTo(view)) << name;
    }
    WriteShot(view, english ? "map-controls-english.png" : "map-controls-chinese.png");
}

INSTANTIATE_TEST_SUITE_P(Languages, MainDlgFramesLanguage, ::testing::Values(1, 2));

// The settings dialog's view change reaches the speed curve's unit; the status-field setup's
// change reloads the curve tree without the fields now hidden.
TEST_F(MainDlgFrames, ViewAndStatusFieldChanges)
{
    CSetting* s = CSetting::GetInstance();
    for (const auto& [unit, label] : {std::pair{3, L"kn"}, std::pair{2, L"mp/h"}, std::pair{1, L"km/h"}}) {
        s->SetSpeedUnit(unit);
        m_dlg.SendMessage(WM_VIEW_CHANGED, 0, 0);
        EXPECT_STREQ(Panel().m_wndSpeed.GetCurve().GetUnitLabel(), label);
    }

    const auto ids = [&] {
        std::vector<int> out;
        for (const auto& group : Panel().m_wndTree.GetGroups())
            for (const auto& item : group)
                out.push_back(item.id);
        return out;
    };
    const std::vector<int> before = ids();
    ASSERT_GE(before.size(), 3u);
    const int hidden = before.back() != 2002 ? before.back() : before.front();
    s->AddShield(hidden);
    m_dlg.SendMessage(WM_STATUSSETUP_CHANGED, 0, 0);
    const std::vector<int> after = ids();
    EXPECT_EQ(std::count(after.begin(), after.end(), hidden), 0) << hidden;
    EXPECT_EQ(after.size(), before.size() - 1);
}

// Frames that arrive after the window is gone are freed by the poster (checked by the leak
// checker of the sanitizer builds) and reach nothing.
TEST_F(MainDlgFrames, FramesForAWindowThatIsGone)
{
    Frame frame;
    frame.Add(BFRAME_GPS, Fix(1, 1, 100)).Add(BFRAME_SENSOR, Sensor(1, 1, 1, 1)).Add(BFRAME_IO, Inputs(1));
    EXPECT_EQ(m_dlg.PostBFrameInfo(&frame.frame, frame.used, 0, 1), 3);
    m_dlg.DestroyWindow();
    EXPECT_EQ(m_dlg.PostBFrameInfo(&frame.frame, frame.used, 0, 1), 0);
    // Messages queued before the window went are dropped (and their records freed) by then.
    EXPECT_TRUE(Flush());
}

namespace {

constexpr int kClipSeconds = 30;

// A day of one 2-channel AVI clip at 10:00:00 whose information chunks carry the generator's drive
// (one fix and one G-sensor sample a second, the input bits in bytes the format leaves undefined),
// played through the real main window and Video page.
class MainDlgFramesFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        recgen::AviTreePlan plan;
        plan.root = m_tree.Path() + "/";
        plan.year = 2026, plan.month = 12, plan.day = 14;
        plan.channels = 2;
        plan.width = 160, plan.height = 120, plan.fps = 10, plan.gop = 10;
        plan.clips = Clips();
        plan.inputs = true;
        // Within the first ten seconds: invalid fixes at 3 and 7 s, mph at 2, 5 and 8 s, above
        // 150 km/h at 4 and 9 s, G-sensor spikes at 2, 5 and 8 s.
        plan.invalidEverySec = 4;
        plan.mphEverySec = 3;
        plan.fastEverySec = 5;
        plan.spikeEverySec = 3;
        std::string error;
        ASSERT_TRUE(recgen::WriteAviTree(plan, &error)) << error;
        // The generator's drive of that clip.
        m_driveConfig.seed = plan.seed + 10 * 60;
        m_driveConfig.invalidEverySec = plan.invalidEverySec;
        m_driveConfig.mphEverySec = plan.mphEverySec;
        m_driveConfig.fastEverySec = plan.fastEverySec;
        m_driveConfig.spikeEverySec = plan.spikeEverySec;

        CSetting* s = CSetting::GetInstance();
        s->LoadSettings(L"korvane");
        s->m_nCarTimeout = 0;    // every fix moves the map
        s->SetMapType(1, 1, 0);  // with a track
        s->m_nIoAlarm = 1;
        s->m_nAcc = 1;
        s->SetLoop(0);
        ASSERT_TRUE(m_dlg.Create(CKorvaneDlg::IDD, nullptr));
        m_app.m_pMainWnd = &m_dlg;
        ASSERT_NE(m_dlg.GetVideoPanel(), nullptr);
        m_view = corda::FindMapView(m_dlg.GetMap().GetMapHandle());
        ASSERT_NE(m_view, nullptr);
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd() != nullptr) {
            m_dlg.DestroyWindow();
        }
        m_app.m_pMainWnd = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    virtual std::vector<recgen::AviClipPlan> Clips() const
    {
        return {recgen::AviClipPlan{10, 0, 0, kClipSeconds, false}};
    }
    CDlgVideo& Grid() { return m_dlg.GetVideoPanel()->GetVideo(); }
    CDlgCurve& Curves() { return m_dlg.GetVideoPanel()->GetCurve(); }
    bool Flush()
    {
        if (m_log.GetSafeHwnd() == nullptr && !m_log.Make()) return false;
        return m_log.Flush();
    }
    std::vector<CurvePoint> Speeds() { return Curves().m_wndSpeed.GetCurve().GetPoints(); }
    // Whole km/h of the drive's fix at a second of the clip, -1 for an invalid fix.
    int DriveKmh(int second) const
    {
        const recgen::GpsFix g = recgen::Drive(m_driveConfig).At(int64_t{second} * 1'000'000).gps;
        if (!g.valid) return -1;
        _tagGpsInfo fix{};
        fix.nSpeedUnit = g.speedUnit;
        fix.wSpeed = static_cast<uint16_t>(g.speed * 100);
        return FixSpeedKmh(fix) / 100;
    }
    // Where a point of the speed curve lies in the window.
    QPoint SpeedXY(const CurvePoint& p)
    {
        CWndSpeedCurve& w = Curves().m_wndSpeed;
        const CRect d = w.GetDataRect();
        const double xScale = (w.GetScale().GetEnd() - w.GetScale().GetStart()) / d.Width();
        const double yScale = (w.GetCurve().GetYMax() - w.GetCurve().GetYMin()) / d.Height();
        return QPoint(static_cast<int>((p.x - w.GetScale().GetStart()) / xScale + d.left),
                      static_cast<int>(d.bottom - p.y / yScale));
    }
    static int Count(const QImage& img, const CRect& r, QRgb colour)
    {
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min<int>(r.bottom, img.height()); ++y)
            for (int x = std::max(r.left, 0); x < std::min<int>(r.right, img.width()); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }

    ScopedHome m_home;
    BoxRecorder m_boxes;
    TempFolder m_tree;
    recgen::DriveConfig m_driveConfig;
    CFramesApp m_app;
    CKorvaneDlg m_dlg;
    CMessageLog m_log;
    corda::MapView* m_view = nullptr;
};

// The same day with a second, alarm clip a minute later, for the strip of the File page.
class MainDlgStrip : public MainDlgFramesFlow {
protected:
    std::vector<recgen::AviClipPlan> Clips() const override
    {
        return {recgen::AviClipPlan{10, 0, 0, kClipSeconds, false}, recgen::AviClipPlan{10, 1, 0, 20, true}};
    }
    // Double-clicks the strip where it shows the second of the day.
    void DoubleClickStripAt(CWndChannelRecord& strip, int second)
    {
        const CRect d = strip.GetDataRect();
        int x = d.left;
        while (x < d.right && strip.GetScale().XToTime(x) < second)
            ++x;
        ASSERT_LT(x, d.right) << second;
        apptest::DoubleClick(strip, QPoint(x, d.top + 4));
    }
    int GroupStartingAt(int second)
    {
        const auto& groups = Grid().GetGroupList();
        for (size_t i = 0; i < groups.size(); ++i) {
            const SYSTEMTIME& st = groups[i].group.stStart;
            if (st.wHour * 3600 + st.wMinute * 60 + st.wSecond == second) return static_cast<int>(i);
        }
        return -1;
    }
};

}  // namespace

TEST_F(MainDlgStrip, CellsAreTheFilesAndADoubleClickPlaysThatMoment)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg.IsLoadingVisible() && Grid().GetGroupList().size() == 2; }, 30000));
    const int normal = GroupStartingAt(kStartSecond), alarm = GroupStartingAt(kStartSecond + 60);
    ASSERT_GE(normal, 0);
    ASSERT_GE(alarm, 0);

    // Per channel: one cell per file, its start and length, red exactly for the alarm file.
    CWndChannelRecord& strip = m_dlg.GetFilePanel()->GetStrip();
    ASSERT_TRUE(PumpUntil([&] { return strip.GetRowCount() >= 2 && strip.GetRow(1).GetCells().size() == 2; }, 30000));
    for (int row = 0; row < 2; ++row) {
        const std::vector<ColorCell> cells = strip.GetRow(row).GetCells();
        ASSERT_EQ(cells.size(), 2u) << row;
        EXPECT_EQ(cells[0].from, kStartSecond);
        EXPECT_EQ(cells[0].to, kStartSecond + kClipSeconds);
        EXPECT_EQ(cells[0].colour, CWndChannelRecord::kNormalColour);
        EXPECT_EQ(cells[1].from, kStartSecond + 60);
        EXPECT_EQ(cells[1].to, kStartSecond + 80);
        EXPECT_EQ(cells[1].colour, CWndChannelRecord::kAlarmColour);
    }
    EXPECT_TRUE(strip.GetRow(2).GetCells().empty());
    strip.SetVisibleRange(kStartSecond - 60, kStartSecond + 240);
    WriteShot(strip.GetWidget(), "main-file-strip.png");

    // A double click plays the group covering that moment from there; in the gap between the two
    // clips the last group within 300 s plays from its start.
    struct Click {
        int second;
        int group;
        int offset;
    };
    const Click clicks[] = {
        {kStartSecond + 45, alarm, 0}, {kStartSecond + 10, normal, 10}, {kStartSecond + 70, alarm, 10}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.second - kStartSecond);
        DoubleClickStripAt(strip, c.second);
        ASSERT_TRUE(PumpUntil([&] { return Grid().IsOpen() && Grid().GetCurGroup() == c.group; }, 30000));
        const int ms = Grid().GetPlayTime();
        EXPECT_GE(ms, c.offset * 1000 - 1000);
        EXPECT_LE(ms, c.offset * 1000 + 1000);
    }
}

TEST_F(MainDlgFramesFlow, CurvesOnScreenLinesAndMapFollowTheDrive)
{
    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(m_tree.Path().c_str()), TRUE));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg.IsLoadingVisible() && !Grid().GetGroupList().empty(); }, 30000));
    // The File page's strip: both channels recorded the clip, in the normal colour.
    CWndChannelRecord& strip = m_dlg.GetFilePanel()->GetStrip();
    ASSERT_TRUE(PumpUntil([&] { return strip.GetRowCount() >= 2 && !strip.GetRow(1).GetCells().empty(); }, 30000));
    for (int row = 0; row < 2; ++row) {
        const std::vector<ColorCell> cells = strip.GetRow(row).GetCells();
        ASSERT_EQ(cells.size(), 1u) << row;
        EXPECT_EQ(cells[0].from, kStartSecond);
        EXPECT_EQ(cells[0].to, kStartSecond + kClipSeconds);
        EXPECT_EQ(cells[0].colour, CWndChannelRecord::kNormalColour);
    }

    ASSERT_TRUE(m_dlg.PlayGroup(0));
    ASSERT_TRUE(Grid().IsOpen());
    EXPECT_TRUE(PumpUntil([&] { return m_dlg.IsVideoPageVisible(); }));
    ASSERT_TRUE(PumpUntil([&] { return Speeds().size() >= 8; }, 30000));
    Grid().GetPlayer().Pause(TRUE);
    ASSERT_TRUE(Flush());

    // Speed: one point for each valid fix, at its second of the day, the drive's speed in km/h
    // (mph fixes converted, speeds above 150 km/h kept).
    const std::vector<CurvePoint> speeds = Speeds();
    std::vector<int> validSeconds;
    for (int second = 0; second <= speeds.back().x - kStartSecond; ++second)
        if (DriveKmh(second) >= 0) validSeconds.push_back(second);
    ASSERT_EQ(speeds.size(), validSeconds.size());
    bool fast = false, mph = false;
    for (size_t i = 0; i < speeds.size(); ++i) {
        const int second = speeds[i].x - kStartSecond;
        EXPECT_EQ(second, validSeconds[i]);
        EXPECT_EQ(speeds[i].y, DriveKmh(second)) << "second " << second;
        fast = fast || speeds[i].y > 150;
        mph = mph || recgen::Drive(m_driveConfig).At(int64_t{second} * 1'000'000).gps.speedUnit == 2;
    }
    EXPECT_TRUE(fast && mph) << "the fast and the mph fixes were shown";
    EXPECT_LT(validSeconds.size(), static_cast<size_t>(speeds.back().x - kStartSecond + 1))
        << "invalid fixes passed over";

    // G-sensor: the drive's axes (scale 16) after the thinning rule, for the seconds shown.
    const auto& days = Curves().m_wndSensor.GetDays();
    ASSERT_EQ(days.size(), 1u);
    const int firstSecond = days[0].axis[0].front().second - kStartSecond;
    const int lastSecond = days[0].axis[0].back().second - kStartSecond;
    ASSERT_GE(lastSecond - firstSecond, 4);
    std::vector<CWndSensor::SensorPoint> expected[3];
    for (int second = firstSecond; second <= lastSecond; ++second) {
        const recgen::SensorSample smp = recgen::Drive(m_driveConfig).At(int64_t{second} * 1'000'000).sensor;
        const int v[3] = {smp.x * 1024 / 16, smp.y * 1024 / 16, smp.z * 1024 / 16};
        for (int a = 0; a < 3; ++a)
            CWndSensor::AppendThinned(&expected[a], {kStartSecond + second, v[a]});
    }
    for (int a = 0; a < 3; ++a) {
        ASSERT_EQ(days[0].axis[a].size(), expected[a].size()) << "axis " << a;
        for (size_t i = 0; i < expected[a].size(); ++i) {
            EXPECT_EQ(days[0].axis[a][i].second, expected[a][i].second);
            EXPECT_EQ(days[0].axis[a][i].value, expected[a][i].value);
        }
    }
    EXPECT_TRUE(std::any_of(days[0].axis[0].begin(), days[0].axis[0].end(), [](const CWndSensor::SensorPoint& p) {
        return std::abs(p.value) == 120 * 1024 / 16;
    })) << "a spike was shown";

    // Inputs: the format's six named lines, but no states. The generator wrote the drive's input
    // bits into bytes the format leaves undefined, and the reader does not take them.
    const _tagIOName& names = Grid().GetGroupList()[0].group.ioName;
    ASSERT_EQ(names.nCount, 6);
    EXPECT_EQ(Curves().m_wndIO.GetLineCount(), 6);
    for (int line = 0; line < 8; ++line)
        EXPECT_TRUE(Curves().m_wndIO.GetLine(line).GetSamples().empty()) << line;
    EXPECT_EQ(Grid().GetOSDText(0), CString()) << "no alarm line without input states";
    EXPECT_EQ(Grid().GetOSDText(1), CString()) << "no state line without input states";

    // The map vehicle stands on the last fix shown, the track holds every fix, the balloon tells
    // the time and speed.
    const corda::Vehicle* v = m_view->FindVehicle(0);
    ASSERT_NE(v, nullptr);
    const int lastFix = speeds.back().x - kStartSecond;
    const recgen::GpsFix fix = recgen::Drive(m_driveConfig).At(int64_t{lastFix} * 1'000'000).gps;
    EXPECT_NEAR(v->pos.lon, fix.longitude, 1e-6);
    EXPECT_NEAR(v->pos.lat, fix.latitude, 1e-6);
    EXPECT_EQ(v->name, L"KV-2016");
    const std::wstring balloon = v->balloon.PlainText();
    EXPECT_NE(balloon.find(L"2026-12-14 10:00:"), std::wstring::npos);
    EXPECT_NE(balloon.find(static_cast<const wchar_t*>(FormatSpeed(m_dlg.GetSpeed(), 1))), std::wstring::npos);
    ASSERT_NE(m_dlg.GetMap().GetTrackId(), -1);
    EXPECT_EQ(m_view->FindTrack(m_dlg.GetMap().GetTrackId())->drawn.size(), speeds.size());

    // Pixels: the speed line through its points, the G-sensor axes and the input steps drawn.
    Curves().ShowPage(0);
    const QImage speedImg = Curves().m_wndSpeed.GetWidget()->grab().toImage();
    // The 2-pixel line passes through each point (a point under the last one's marker excepted).
    const QPoint last = SpeedXY(speeds.back());
    EXPECT_EQ(QColor(speedImg.pixel(last)), QColor(0x64, 0x8C, 0xFA)) << "the marker on the last point";
    for (const CurvePoint& p : speeds) {
        const QPoint at = SpeedXY(p);
        if (at.x() >= last.x() - 5) continue;
        EXPECT_GT(Count(speedImg, CRect(at.x() - 1, at.y() - 1, at.x() + 2, at.y() + 2), qRgb(255, 0, 0)), 0)
            << "second " << p.x;
    }
    EXPECT_EQ(Count(speedImg, CRect(last.x() + 6, 0, speedImg.width(), speedImg.height()), qRgb(255, 0, 0)), 0)
        << "nothing after the last point";
    const QImage sensorImg = Curves().m_wndSensor.GetWidget()->grab().toImage();
    EXPECT_GT(Count(sensorImg, Curves().m_wndSensor.GetDataRect(), qRgb(0x14, 0x14, 0xE6)), 10) << "X axis";
    const QImage ioImg = Curves().m_wndIO.GetWidget()->grab().toImage();
    EXPECT_EQ(Count(ioImg, Curves().m_wndIO.GetDataRect(), qRgb(0x05, 0x57, 0xFF)), 0) << "no input steps";
    WriteShot(m_dlg.GetVideoPanel()->GetWidget(), "main-video-curves.png");

    // The curve panel page by page, as the tree's rows are clicked: the tree beside each page.
    struct Page {
        int id;
        int page;
        const char* shot;
    };
    const Page pages[] = {{2005, 1, "main-curves-inputs.png"},
                          {2003, 2, "main-curves-gsensor.png"},
                          {2001, 3, "main-curves-events.png"},
                          {3001, 3, "main-curves-value-curve.png"},
                          {2002, 0, "main-curves-speed.png"}};
    for (const Page& p : pages) {
        ASSERT_TRUE(ClickTreeItem(Curves().m_wndTree, p.id)) << p.id;
        EXPECT_EQ(Curves().m_wndTree.GetSelId(), p.id);
        EXPECT_EQ(Curves().GetPage(), p.page) << p.id;
        WriteShot(Curves().GetWidget(), p.shot);
    }

    // A drag of the position slider back to 2 s: speeds after 10:00:02 go, the track
    // starts anew; playing on, the curve grows again from there.
    Grid().SendMessage(WM_PROGRESS_PRESS, 507, 0);
    Grid().SendMessage(WM_PROGRESS_DRAG, 507, 2000);
    Grid().SendMessage(WM_PROGRESS_RELEASE, 507, 2000);
    for (const CurvePoint& p : Speeds())
        EXPECT_LE(p.x, kStartSecond + 2);
    EXPECT_EQ(m_dlg.GetMap().GetTrackId(), -1);
    Grid().GetPlayer().Pause(FALSE);
    ASSERT_TRUE(PumpUntil([&] { return !Speeds().empty() && Speeds().back().x >= kStartSecond + 4; }, 30000));
    const std::vector<CurvePoint> again = Speeds();
    for (size_t i = 1; i < again.size(); ++i)
        EXPECT_LE(again[i - 1].x, again[i].x);
    EXPECT_TRUE(Curves().m_wndIO.GetLine(1).GetSamples().empty());
    EXPECT_NE(m_dlg.GetMap().GetTrackId(), -1);
}

// A .h264 recording stores its G-sensor samples without a scale, which makes them unusable: the
// curve draws none and the sensor text lists none, while the workbook writes each sample's raw
// values with its raw scale 0.
TEST_F(MainDlgFramesFlow, H264SensorSamplesWithoutAScaleAreUnusable)
{
    TempFolder qels;
    recgen::QelsDayPlan plan;
    plan.year = 2026, plan.month = 12, plan.day = 15;
    plan.channels = 1;
    plan.video.width = 160, plan.video.height = 120, plan.video.fps = 10, plan.video.gop = 10;
    plan.audio = recgen::AudioKind::None;
    plan.clips.push_back(recgen::QelsClip{10, 0, 0, 6.0, false});
    std::string error;
    ASSERT_FALSE(recgen::WriteQelsDay(qels.Path(), plan, &error).empty()) << error;

    ASSERT_TRUE(m_dlg.StartSearch(Utf8ToCString(qels.Path().c_str()), TRUE));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg.IsLoadingVisible() && Grid().GetGroupList().size() == 1; }, 30000));
    const _tagRecGroup group = Grid().GetGroupList()[0].group;
    ASSERT_TRUE(m_dlg.PlayGroup(0));
    // Its frames reach the curves, and it plays to its end: without looping the grid stops.
    EXPECT_TRUE(PumpUntil([&] { return Speeds().size() >= 3; }, 60000));
    ASSERT_TRUE(PumpUntil([&] { return !Grid().IsOpen(); }, 60000));
    ASSERT_TRUE(Flush());
    EXPECT_TRUE(Curves().m_wndSensor.GetDays().empty());

    // The sensor export of the same recording, its frames read as the workbook reads them.
    struct Rows {
        std::mutex lock;
        std::vector<ExcelRowValues> rows;
    } seen;
    ASSERT_EQ(GpsDataExport_Initialize(), GPSEXPORT_OK);
    GPSEXPORT_HANDLE h = nullptr;
    ASSERT_EQ(GpsDataExport_OpenFile("recqels.so", &group, group.nChannel, 1, &h), GPSEXPORT_OK);
    const std::string target = qels.Path() + "/out";
    ASSERT_EQ(GpsDataExport_ExportFile(h, GPSEXPORT_KIND_SENSOR_TXT, target.c_str()), GPSEXPORT_OK);
    char path[260] = {};
    ASSERT_EQ(GpsDataExport_GetFilePath(h, path, sizeof path), GPSEXPORT_OK);
    ASSERT_EQ(GpsDataExport_SetBFrameCallBack(h, &seen,
                                              [](int, _tagBFrame* frame, int, uint32_t low, uint32_t high, void* user) {
                                                  ExcelRowValues v;
                                                  const uint64_t t = (uint64_t{high} << 32) | low;
                                                  if (!GetExcelRowValues(frame, t, v)) return;
                                                  auto* s = static_cast<Rows*>(user);
                                                  std::lock_guard<std::mutex> guard(s->lock);
                                                  s->rows.push_back(v);
                                              }),
              GPSEXPORT_OK);
    std::atomic<int> ended{0};
    ASSERT_EQ(GpsDataExport_SetEndCallBack(h, &ended, [](int, void* user) { ++*static_cast<std::atomic<int>*>(user); }),
              GPSEXPORT_OK);
    ASSERT_EQ(GpsDataExport_Start(h, 0, 600000), GPSEXPORT_OK);
    ASSERT_TRUE(PumpUntil([&] { return ended.load() > 0; }, 30000));
    EXPECT_EQ(GpsDataExport_Stop(h), GPSEXPORT_OK);
    EXPECT_EQ(GpsDataExport_CloseFile(h), GPSEXPORT_OK);
    EXPECT_EQ(GpsDataExport_UnInitialize(), GPSEXPORT_OK);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{"Time,X(g),Y(g),Z(g)"});

    std::lock_guard<std::mutex> guard(seen.lock);
    ASSERT_GE(seen.rows.size(), 6u);
    int withValues = 0;
    for (const ExcelRowValues& row : seen.rows) {
        ASSERT_FALSE(row[7].empty()) << "every frame carries a sample";
        EXPECT_EQ(row[10], "0");
        if (row[7] != "0" || row[8] != "0" || row[9] != "0") ++withValues;
    }
    EXPECT_GT(withValues, 0) << "the raw values are written as they are";
}
