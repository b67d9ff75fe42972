// The map wrapper on the real map library: a map in a host window, the vehicle with its name,
// balloon and heading, the track, deleting and freeing. What the map holds is read through the map
// library's own inspection of its views.

#include <gtest/gtest.h>

#include <corda.h>

#include <cstdlib>

#include "GMap.h"
#include "Language.h"
#include "Setting.h"
#include "video_env.h"
#include "../../platform/map/src/MapRegistry.h"
#include "../../platform/map/src/MapView.h"

using namespace videotest;

namespace {

class GMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Marble's web engine refuses to start as root with its sandbox (CI runs as root).
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ASSERT_EQ(MAP_Initialize(), MAP_OK);
        ASSERT_TRUE(host.Make(400, 300));
    }
    void TearDown() override
    {
        map.FreeMap();
        host.DestroyWindow();
        MAP_UnInitialize();
        // The map's web parts are deleted later: let that happen before the program ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Pump(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Env env;
    CRecorder host;
    CGMap map;
};

_tagGpsInfo Fix(double lon, double lat)
{
    _tagGpsInfo g{};
    g.bValid = 1;
    g.nSpeedUnit = 1;
    g.wSpeed = 3600;
    g.dLongitude = lon;
    g.dLatitude = lat;
    return g;
}

}  // namespace

TEST_F(GMapTest, TypeListFromTheConfiguration) { EXPECT_STREQ(CGMap::MapTypeList(), L"0,1,2,3,4"); }

TEST_F(GMapTest, NothingWithoutAMap)
{
    map.SetCenter(L"114.0", L"22.5");
    map.InsertTrack();
    EXPECT_EQ(map.GetTrackId(), -1);
    map.UpdateVehicle(0, L"V", L"114.0", L"22.5", L"1 km/h", 0, Fix(114, 22.5), _tagIOInfo{}, SYSTEMTIME{}, L"");
    EXPECT_EQ(map.GetVehicleId(), -1);
    EXPECT_FALSE(map.IsLoadComplete());
}

TEST_F(GMapTest, VehicleTrackAndBalloon)
{
    ASSERT_TRUE(map.Init(1, host.m_hWnd, L"114.0579", L"22.5431", 14));
    corda::MapView* view = corda::FindMapView(map.GetMapHandle());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Type().code, 1);
    EXPECT_TRUE(PumpUntil([&] { return map.IsLoadComplete(); }, 30000));

    map.InsertTrack();
    const int track = map.GetTrackId();
    ASSERT_NE(track, -1);
    map.InsertTrack();  // one track at a time
    EXPECT_EQ(map.GetTrackId(), track);

    SYSTEMTIME st{};
    st.wYear = 2026, st.wMonth = 12, st.wDay = 14, st.wHour = 10, st.wMinute = 0, st.wSecond = 1;
    map.UpdateVehicle(0, L"PLATE<1>", L"114.0579000", L"22.5431000", L"36.0 km/h", 2, Fix(114.0579, 22.5431),
                      _tagIOInfo{}, st, L"UNIT & CO");
    map.UpdateVehicle(0, L"PLATE<1>", L"114.0589000", L"22.5441000", L"36.0 km/h", 3, Fix(114.0589, 22.5441),
                      _tagIOInfo{}, st, L"UNIT & CO");
    const corda::Vehicle* v = view->FindVehicle(0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, L"PLATE<1>");
    EXPECT_TRUE(v->selected);
    EXPECT_EQ(v->sector, 3);
    EXPECT_NEAR(v->pos.lon, 114.0589, 1e-6);
    EXPECT_NEAR(v->pos.lat, 22.5441, 1e-6);
    EXPECT_EQ(v->text1, L"36.0 km/h");
    // The balloon as the map shows it: the recording's text literally, the time and the speed.
    const std::wstring shown = v->balloon.PlainText();
    EXPECT_NE(shown.find(L"UNIT & CO"), std::wstring::npos) << QString::fromStdWString(shown).toStdString();
    EXPECT_NE(shown.find(L"2026-12-14 10:00:01"), std::wstring::npos);
    EXPECT_NE(shown.find(L"36.0 km/h"), std::wstring::npos);
    corda::Track* t = view->FindTrack(track);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->drawn.size(), 2u);

    map.DeleteVehicle(0);
    EXPECT_EQ(view->FindVehicle(0), nullptr);
    EXPECT_EQ(map.GetVehicleId(), -1);
    map.DeleteTrack();
    EXPECT_EQ(view->FindTrack(track), nullptr);
    EXPECT_EQ(map.GetTrackId(), -1);

    const int handle = map.GetMapHandle();
    map.FreeMap();
    EXPECT_EQ(map.GetMapHandle(), 0);
    EXPECT_EQ(corda::FindMapView(handle), nullptr);
}
