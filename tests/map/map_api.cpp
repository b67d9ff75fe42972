/*
 * Drives the map through its C interface: MAP_Initialize, MAP_InitMap returning an int handle to a
 * MapView placed in a host widget, then vehicle, track, centre, toolbar and GPS calls addressed by
 * that handle, and finally MAP_FreeMap and MAP_UnInitialize. The tests then resolve handles with
 * corda::FindMapView and FindTrackView and check the view's state directly. The fixture
 * initialises the library and shows a 480 x 360 host before each test and frees any map still held
 * in map afterwards, so a test that frees its own map sets map to 0. Failing calls are expected to
 * return a MAP_ERR_ code and leave out-parameters as they were.
 */
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <win/ui/QtBridge.h>

#include "MapRegistry.h"
#include "MapTestUtil.h"
#include "MapView.h"
#include "corda.h"

namespace {

class MapApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MAP_Initialize(), MAP_OK);
        host = std::make_unique<QWidget>();
        host->resize(480, 360);
        host->show();
    }
    void TearDown() override
    {
        // A test that frees its map itself sets map to 0, so the map is not freed twice here (a
        // second free would return MAP_ERR_NOMAP).
        if (map) MAP_FreeMap(map);
        // The view goes with the deferred deletions; outside an event loop they run only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A view left as the host's child after its deferred deletion has run means the map was
        // not released, and this test is the one that fails.
        EXPECT_TRUE(host->findChildren<corda::MapView*>().isEmpty());
    }

    // Opens a map at zoom 12 on fixed coordinate strings with the given type and offered list,
    // storing the handle in map so that TearDown frees it.
    int Open(int type = 0, const wchar_t* list = L"0,1,3")
    {
        int handle = 0;
        EXPECT_EQ(MAP_InitMap(type, HwndFromWidget(host.get()), 12, L"116.3974280", L"39.9092300", 0, L"default", 1,
                              list, &handle),
                  MAP_OK);
        map = handle;
        return handle;
    }

    std::unique_ptr<QWidget> host;
    int map = 0;
};

TEST_F(MapApiTest, InitMapChecksItsArguments)
{
    const HWND hwnd = HwndFromWidget(host.get());
    int handle = -5;
    // A null out pointer is rejected even when the window is valid.
    EXPECT_EQ(MAP_InitMap(0, hwnd, 12, L"116.4", L"39.9", 0, L"default", 1, L"0", nullptr), MAP_ERR_BADARG);
    EXPECT_EQ(MAP_InitMap(0, nullptr, 12, L"116.4", L"39.9", 0, L"default", 1, L"0", &handle), MAP_ERR_BADWINDOW);
    HWND gone = nullptr;
    {
        QWidget temp;
        gone = HwndFromWidget(&temp);
    }
    EXPECT_EQ(MAP_InitMap(0, gone, 12, L"116.4", L"39.9", 0, L"default", 1, L"0", &handle), MAP_ERR_BADWINDOW);
    // A word, an empty string, a longitude past 180, a latitude below -90, a decimal comma and a
    // null pointer are each expected to be rejected.
    const wchar_t* badPositions[][2] = {{L"east", L"39.9"},   {L"116.4", L""},     {L"181", L"39.9"},
                                        {L"116.4", L"-90.5"}, {L"116,4", L"39.9"}, {nullptr, L"39.9"}};
    for (const auto& p : badPositions)
        EXPECT_EQ(MAP_InitMap(0, hwnd, 12, p[0], p[1], 0, L"default", 1, L"0", &handle), MAP_ERR_BADARG);
    EXPECT_EQ(handle, -5) << "failed calls leave the out value alone";

    // Once the library is uninitialised, InitMap reports NOTINIT; it is initialised again so the
    // rest of the test and TearDown work against a live library.
    ASSERT_EQ(MAP_UnInitialize(), MAP_OK);
    EXPECT_EQ(MAP_InitMap(0, hwnd, 12, L"116.4", L"39.9", 0, L"default", 1, L"0", &handle), MAP_ERR_NOTINIT);
    ASSERT_EQ(MAP_Initialize(), MAP_OK);

    // A type this build does not know opens the first offered type instead of no map.
    ASSERT_EQ(MAP_InitMap(42, hwnd, 12, L" 116.4 ", L"39.9", 0, L"default", 1, L"2,0", &handle), MAP_OK);
    map = handle;
    ASSERT_NE(corda::FindMapView(handle), nullptr);
    // The list "2,0" offers 2 first, so type 42 falls back to 2. The padded " 116.4 " also shows
    // that spaces around a number are accepted.
    EXPECT_EQ(corda::FindMapView(handle)->Type().code, 2);
}

TEST_F(MapApiTest, MapLoadsFollowsItsHostAndIsFreed)
{
    const int m = Open();
    // Loading goes on through the event loop, so MAP_IsLoadComplete is polled while WaitFor pumps
    // events.
    EXPECT_TRUE(maptest::WaitFor([&] { return MAP_IsLoadComplete(m) == MAP_OK; }));
    corda::MapView* view = corda::FindMapView(m);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), host->size());
    host->resize(300, 200);
    // No events are processed between the resize and this call, so it is MAP_MoveWnd that brings
    // the view to the host's new size at once.
    EXPECT_EQ(MAP_MoveWnd(m), MAP_OK);
    EXPECT_EQ(view->size(), QSize(300, 200));
    // The 8 is the toolbar's margin in pixels from the map's corner, as the view tests measure.
    EXPECT_EQ(MAP_ShowToolbar(m, 8, 1), MAP_OK);
    EXPECT_TRUE(view->Toolbar()->isVisible());

    // After the free the handle is unknown to every call shown here, including a second free.
    EXPECT_EQ(MAP_FreeMap(m), MAP_OK);
    map = 0;
    EXPECT_EQ(corda::FindMapView(m), nullptr);
    EXPECT_EQ(MAP_IsLoadComplete(m), MAP_ERR_NOMAP);
    EXPECT_EQ(MAP_FreeMap(m), MAP_ERR_NOMAP);
}

// A program that frees its map and then ends its event loop: the library's end still deletes the
// view (the queued deletion would otherwise run after the application, or never).
TEST_F(MapApiTest, UnInitializeDeletesAMapFreedWithoutALoopSinceThen)
{
    const int m = Open();
    // A QPointer turns null when the view is deleted, so the test can see when that happens
    // without holding a dangling pointer.
    QPointer<corda::MapView> view = corda::FindMapView(m);
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(MAP_FreeMap(m), MAP_OK);
    map = 0;
    EXPECT_FALSE(view.isNull()) << "deleted later, not inside the call";
    EXPECT_EQ(MAP_UnInitialize(), MAP_OK);
    EXPECT_TRUE(view.isNull());
    // Initialised again so TearDown and later tests find the library running.
    ASSERT_EQ(MAP_Initialize(), MAP_OK);
}

TEST_F(MapApiTest, SetCenterMovesTheViewAndKeepsTheUsersZoom)
{
    const int m = Open(2);
    corda::MapView* view = corda::FindMapView(m);
    const int zoom = view->Zoom();
    // With flags 0 the zoom argument 16 is not applied; only MAP_CENTER_ZOOM makes the call set
    // the zoom, as the next call shows.
    ASSERT_EQ(MAP_SetCenter(m, L"121.4998000", L"31.2397000", 16, 0), MAP_OK);
    EXPECT_NEAR(view->Center().lon, 121.4998, 1e-4);
    EXPECT_NEAR(view->Center().lat, 31.2397, 1e-4);
    EXPECT_EQ(view->Zoom(), zoom);

    ASSERT_EQ(MAP_SetCenter(m, L"121.5", L"31.24", 3, MAP_CENTER_ZOOM), MAP_OK);
    EXPECT_LT(view->Zoom(), zoom);

    // Rejected coordinates leave the centre where the previous call put it.
    EXPECT_EQ(MAP_SetCenter(m, L"500", L"31.24", 16, 0), MAP_ERR_BADARG);
    EXPECT_EQ(MAP_SetCenter(m, L"10", nullptr, 16, 0), MAP_ERR_BADARG);
    EXPECT_NEAR(view->Center().lon, 121.5, 1e-4);
}

// A map that follows the vehicle keeps what the user dragged it to while the vehicle stays in
// view, and comes back to the vehicle when it nears the edge or the program resets the zoom.
TEST_F(MapApiTest, SetCenterKeepsTheUsersMoveWhileThePositionIsInView)
{
    const int m = Open(0);
    corda::MapView* view = corda::FindMapView(m);
    // MAP_CENTER_ZOOM sets the zoom and clears the user-moved state, as its use at the end of the
    // test shows.
    ASSERT_EQ(MAP_SetCenter(m, L"114.06", L"22.54", 14, MAP_CENTER_ZOOM), MAP_OK);
    ASSERT_EQ(MAP_SetCenter(m, L"114.061", L"22.541", 14, 0), MAP_OK);
    EXPECT_NEAR(view->Center().lon, 114.061, 1e-6) << "followed while the user has not moved the map";

    // Dragging from (240, 180) to (140, 130) moves the map and marks it as moved by the user,
    // after which position updates no longer simply recentre it.
    view->DragBy(QPoint(240, 180), QPoint(140, 130));
    ASSERT_TRUE(view->MovedByUser());
    // At level 14 a degree of longitude is about 11 650 pixels; the map is 480 wide.
    struct Case {
        double east;  // degrees east of the centre the map has then
        bool recentres;
    };
    const Case cases[] = {
        {0.01, false},    // about 117 px right of the centre: in view
        {-0.015, false},  // about 175 px left
        {0.03, true},     // off the right edge
        {0.01, false},    // in view of the new centre
    };
    // Each case is measured from the centre the map has at that moment, so after the recentring
    // case the last one counts from the new centre. 0.03 degrees is about 350 px, past the 240 px
    // half-width; 0.01 is about 117 px.
    for (const Case& c : cases) {
        const corda::GeoPoint before = view->Center();
        const corda::GeoPoint p{before.lon + c.east, 22.541};
        const std::wstring lon = std::to_wstring(p.lon), lat = std::to_wstring(p.lat);
        ASSERT_EQ(MAP_SetCenter(m, lon.c_str(), lat.c_str(), 14, 0), MAP_OK);
        // When the position stays in view the centre is expected not to move at all, so the user's
        // drag is kept.
        const corda::GeoPoint expected = c.recentres ? p : before;
        EXPECT_NEAR(view->Center().lon, expected.lon, 1e-5) << c.east;
        EXPECT_NEAR(view->Center().lat, expected.lat, 1e-5) << c.east;
    }
    EXPECT_TRUE(view->MovedByUser());
    // A zoom reset from the program ends the user's move and recentres on the vehicle.
    ASSERT_EQ(MAP_SetCenter(m, L"114.0708", L"22.541", 14, MAP_CENTER_ZOOM), MAP_OK);
    EXPECT_FALSE(view->MovedByUser());
    EXPECT_NEAR(view->Center().lon, 114.0708, 1e-6);
}

TEST_F(MapApiTest, UnknownMapVehicleOrTrackFailsAndChangesNothing)
{
    // One vehicle and one track exist, so the errors below for other ids are not explained by an
    // empty map.
    const int m = Open();
    ASSERT_EQ(MAP_InsertVehicle(m, 0), MAP_OK);
    ASSERT_EQ(MAP_UpdateVehicle(m, 0, L"116.40", L"39.90", 1, 0, L"a", L"b", L"x"), MAP_OK);
    int track = 0;
    ASSERT_EQ(MAP_TKInsertTrack(m, &track), MAP_OK);

    // A handle 1000 past the one just opened, taken to belong to no map.
    const int other = m + 1000;
    int out = -7;
    struct Case {
        const char* call;
        int result;
        int expected;
    };
    // The calls all run while the array is built, in the order listed (braced initialisers are
    // evaluated left to right), and only then are their results compared. 9 is outside the sectors
    // the view accepts; 8 is already rejected in the view tests.
    const Case cases[] = {
        {"IsLoadComplete", MAP_IsLoadComplete(other), MAP_ERR_NOMAP},
        {"ShowToolbar", MAP_ShowToolbar(other, 8, 1), MAP_ERR_NOMAP},
        {"SetMapMarkerCB", MAP_SetMapMarkerCB(other, nullptr, nullptr), MAP_ERR_NOMAP},
        {"SetCenter", MAP_SetCenter(other, L"1", L"2", 16, 0), MAP_ERR_NOMAP},
        {"MoveWnd", MAP_MoveWnd(other), MAP_ERR_NOMAP},
        {"FreeMap", MAP_FreeMap(other), MAP_ERR_NOMAP},
        {"InsertVehicle", MAP_InsertVehicle(other, 0), MAP_ERR_NOMAP},
        {"SetVehicleName", MAP_SetVehicleName(other, 0, L"n"), MAP_ERR_NOMAP},
        {"SelectVehicle", MAP_SelectVehicle(other, 0), MAP_ERR_NOMAP},
        {"UpdateVehicle", MAP_UpdateVehicle(other, 0, L"1", L"2", 0, 0, L"", L"", L""), MAP_ERR_NOMAP},
        {"DeleteVehicle", MAP_DeleteVehicle(other, 0), MAP_ERR_NOMAP},
        {"TKInsertTrack", MAP_TKInsertTrack(other, &out), MAP_ERR_NOMAP},
        {"unknown vehicle: name", MAP_SetVehicleName(m, 5, L"n"), MAP_ERR_NOVEHICLE},
        {"unknown vehicle: update", MAP_UpdateVehicle(m, 5, L"1", L"2", 0, 0, L"", L"", L""), MAP_ERR_NOVEHICLE},
        {"unknown vehicle: select", MAP_SelectVehicle(m, 5), MAP_ERR_NOVEHICLE},
        {"unknown vehicle: delete", MAP_DeleteVehicle(m, 5), MAP_ERR_NOVEHICLE},
        {"vehicle twice", MAP_InsertVehicle(m, 0), MAP_ERR_EXISTS},
        {"bad position", MAP_UpdateVehicle(m, 0, L"x", L"2", 0, 0, L"c", L"d", L"y"), MAP_ERR_BADARG},
        {"bad sector", MAP_UpdateVehicle(m, 0, L"1", L"2", 9, 0, L"c", L"d", L"y"), MAP_ERR_BADARG},
        {"null name", MAP_SetVehicleName(m, 0, nullptr), MAP_ERR_BADARG},
        {"unknown track: push", MAP_TKPushPoint(track + 1, L"1", L"2"), MAP_ERR_NOTRACK},
        {"unknown track: draw", MAP_TKDrawPoint(track + 1), MAP_ERR_NOTRACK},
        {"unknown track: delete", MAP_TKDeleteTrack(track + 1), MAP_ERR_NOTRACK},
        {"null track out", MAP_TKInsertTrack(m, nullptr), MAP_ERR_BADARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    // The failed TKInsertTrack on an unknown map did not write its out value.
    EXPECT_EQ(out, -7);

    // After all those failing calls the vehicle still holds what the single successful update gave
    // it.
    const corda::Vehicle* car = corda::FindMapView(m)->FindVehicle(0);
    ASSERT_NE(car, nullptr);
    EXPECT_DOUBLE_EQ(car->pos.lon, 116.40);
    EXPECT_EQ(car->sector, 1);
    EXPECT_EQ(car->text1, L"a");
    EXPECT_EQ(car->balloon.PlainText(), L"x");
    EXPECT_NE(corda::FindTrackView(track), nullptr);
}

TEST_F(MapApiTest, TrackPointsArePushedThenDrawnThenDeleted)
{
    const int m = Open();
    int track = 0;
    ASSERT_EQ(MAP_TKInsertTrack(m, &track), MAP_OK);
    // FindTrackView resolves a track handle to the map view that owns the track.
    ASSERT_EQ(corda::FindTrackView(track), corda::FindMapView(m));
    corda::Track* t = corda::FindMapView(m)->FindTrack(track);
    ASSERT_NE(t, nullptr);

    ASSERT_EQ(MAP_TKPushPoint(track, L"116.3900000", L"39.9000000"), MAP_OK);
    ASSERT_EQ(MAP_TKPushPoint(track, L"116.3950000", L"39.9050000"), MAP_OK);
    // The bad latitude is rejected and adds nothing, so two points are pending.
    EXPECT_EQ(MAP_TKPushPoint(track, L"116.39", L"north"), MAP_ERR_BADARG);
    EXPECT_EQ(t->pending.size(), 2u);
    EXPECT_TRUE(t->drawn.empty()) << "pushed points wait for the draw call";

    // Drawing moves the pending points into drawn in the order they were pushed and empties
    // pending.
    ASSERT_EQ(MAP_TKDrawPoint(track), MAP_OK);
    ASSERT_EQ(t->drawn.size(), 2u);
    EXPECT_TRUE(t->pending.empty());
    EXPECT_DOUBLE_EQ(t->drawn[0].lon, 116.39);
    EXPECT_DOUBLE_EQ(t->drawn[1].lat, 39.905);

    // A later draw appends to the points already drawn rather than replacing them.
    ASSERT_EQ(MAP_TKPushPoint(track, L"116.4000000", L"39.9100000"), MAP_OK);
    ASSERT_EQ(MAP_TKDrawPoint(track), MAP_OK);
    EXPECT_EQ(t->drawn.size(), 3u);

    // A second track on the same map is separate.
    int second = 0;
    ASSERT_EQ(MAP_TKInsertTrack(m, &second), MAP_OK);
    EXPECT_NE(second, track);
    EXPECT_TRUE(corda::FindMapView(m)->FindTrack(second)->drawn.empty());

    ASSERT_EQ(MAP_TKDeleteTrack(track), MAP_OK);
    EXPECT_EQ(corda::FindMapView(m)->FindTrack(track), nullptr);
    EXPECT_EQ(MAP_TKPushPoint(track, L"1", L"2"), MAP_ERR_NOTRACK);
    EXPECT_EQ(MAP_TKDeleteTrack(track), MAP_ERR_NOTRACK);

    // Tracks go with their map.
    ASSERT_EQ(MAP_FreeMap(m), MAP_OK);
    map = 0;
    // Freeing the map makes its track handles unknown too.
    EXPECT_EQ(MAP_TKDrawPoint(second), MAP_ERR_NOTRACK);
}

TEST_F(MapApiTest, VehicleBalloonIsTextAndOffsetPositionsAreTurnedBack)
{
    // Type 3, offered together with 0, takes its positions in the second offset datum.
    const int m = Open(3, L"0,3");
    ASSERT_EQ(MAP_InsertVehicle(m, 0), MAP_OK);
    // Markup, an ampersand and quotes in the name are expected to be stored exactly as given.
    ASSERT_EQ(MAP_SetVehicleName(m, 0, L"<i>Bus</i> & \"1\""), MAP_OK);
    // The program's position for this map type is in the second offset datum.
    double bdLon = 0, bdLat = 0;
    // Converts a known WGS84 point to that datum and formats it to seven decimals, as position
    // strings arrive, so the stored position can be checked against the original point.
    ASSERT_EQ(MAP_ConvertGps(MAP_DATUM_WGS84, 116.404, 39.915, MAP_DATUM_BD09, &bdLon, &bdLat), MAP_OK);
    const std::wstring lon = QString::number(bdLon, 'f', 7).toStdWString();
    const std::wstring lat = QString::number(bdLat, 'f', 7).toStdWString();
    ASSERT_EQ(MAP_UpdateVehicle(m, 0, lon.c_str(), lat.c_str(), 4, 0, L"12.5 km/h", L"",
                                L"<span class ='b'>Driver:</span><script>x()</script> & 'Wang' \"Li\" &lt;ok&gt;<br/>"
                                L"<span class ='b'>Plate:</span><a href=\"http://evil\">AB</a><br/>&nbsp;"),
              MAP_OK);
    ASSERT_EQ(MAP_SelectVehicle(m, 0), MAP_OK);
    const corda::Vehicle* car = corda::FindMapView(m)->FindVehicle(0);
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->selected);
    EXPECT_EQ(car->name, L"<i>Bus</i> & \"1\"");
    // Only the caption spans become formatting: script and anchor tags stay as text, &lt;ok&gt; is
    // decoded once, and the trailing &nbsp; line is dropped.
    EXPECT_EQ(car->balloon.PlainText(),
              L"Driver:<script>x()</script> & 'Wang' \"Li\" <ok>\nPlate:<a href=\"http://evil\">AB</a>");
    // The view stores positions in WGS84, so the converted input comes back to the starting point
    // within the inverse's accuracy.
    EXPECT_NEAR(car->pos.lon, 116.404, 2e-6);
    EXPECT_NEAR(car->pos.lat, 39.915, 2e-6);

    ASSERT_EQ(MAP_DeleteVehicle(m, 0), MAP_OK);
    EXPECT_EQ(corda::FindMapView(m)->FindVehicle(0), nullptr);
    EXPECT_EQ(MAP_SelectVehicle(m, 0), MAP_ERR_NOVEHICLE);
}

struct Pick {
    // Atomic because the test thread polls it while the callback is expected; value and thread are
    // read only after calls shows the event arrived.
    std::atomic<int> calls{0};
    std::wstring value;
    std::thread::id thread;
};

// Records the value and the thread it ran on, and adds 1 to calls only for a map-type event, since
// the bool converts to 0 or 1.
int CALLBACK OnPick(int, LPCWSTR value, int event, int, void* user)
{
    auto* pick = static_cast<Pick*>(user);
    pick->value = value;
    pick->thread = std::this_thread::get_id();
    pick->calls += event == MAP_EVENT_MAPTYPE;
    return 0;
}

TEST_F(MapApiTest, CallsFromAWorkerRunOnTheUiThreadAndCallbacksStayThere)
{
    const int m = Open(0, L"0,1,3");
    ASSERT_EQ(MAP_InsertVehicle(m, 0), MAP_OK);
    Pick pick;
    ASSERT_EQ(MAP_SetMapMarkerCB(m, &pick, &OnPick), MAP_OK);
    ASSERT_EQ(MAP_ShowToolbar(m, 8, 1), MAP_OK);

    std::atomic<bool> done{false};
    std::atomic<int> rc{-1};
    // The main thread pumps events until the worker is done and only then joins: the worker's call
    // is expected to be carried out on the UI thread, so blocking in join first would leave it
    // waiting.
    std::thread worker([&] {
        rc = MAP_UpdateVehicle(m, 0, L"116.41", L"39.92", 5, 0, L"", L"", L"w");
        done = true;
    });
    ASSERT_TRUE(maptest::WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(rc.load(), MAP_OK);
    // The update from the worker took effect on the view.
    EXPECT_EQ(corda::FindMapView(m)->FindVehicle(0)->sector, 5);

    // Toolbar buttons are found by object name, cordaMapType followed by the type code.
    auto* button = corda::FindMapView(m)->Toolbar()->findChild<QToolButton*>(QStringLiteral("cordaMapType1"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(maptest::WaitFor([&] { return pick.calls.load() > 0; }));
    // The callback receives the picked type code as text and runs on the test's own thread, which
    // runs the UI.
    EXPECT_EQ(pick.value, L"1");
    EXPECT_EQ(pick.thread, std::this_thread::get_id());
}

TEST(MapApiGps, FixAndConvertMatchPublishedPoints)
{
    // Published in the README of https://github.com/wandergis/coordtransform for (116.404, 39.915).
    double x = 0, y = 0;
    // MAP_FixGps is expected to give the same result as the WGS84 to GCJ-02 reference.
    ASSERT_EQ(MAP_FixGps(116.404, 39.915, &x, &y), MAP_OK);
    EXPECT_NEAR(x, 116.41024449916938, 1e-9);
    EXPECT_NEAR(y, 39.91640428150164, 1e-9);
    ASSERT_EQ(MAP_ConvertGps(MAP_DATUM_WGS84, 116.404, 39.915, MAP_DATUM_BD09, &x, &y), MAP_OK);
    EXPECT_NEAR(x, 116.41662724378733, 1e-9);
    EXPECT_NEAR(y, 39.922699552216216, 1e-9);
    ASSERT_EQ(MAP_ConvertGps(MAP_DATUM_BD09, 116.404, 39.915, MAP_DATUM_GCJ02, &x, &y), MAP_OK);
    EXPECT_NEAR(x, 116.39762729119315, 1e-9);
    EXPECT_NEAR(y, 39.90865673957631, 1e-9);

    // Sentinel values show whether any rejected call below writes its outputs.
    x = y = -1;
    EXPECT_EQ(MAP_FixGps(116.4, 39.9, nullptr, &y), MAP_ERR_BADARG);
    // A null out pointer, a NaN coordinate and an unknown datum id on either side are each
    // rejected.
    EXPECT_EQ(MAP_FixGps(std::nan(""), 39.9, &x, &y), MAP_ERR_BADARG);
    EXPECT_EQ(MAP_ConvertGps(0, 116.4, 39.9, 3, &x, &y), MAP_ERR_BADARG);
    EXPECT_EQ(MAP_ConvertGps(-1, 116.4, 39.9, 2, &x, &y), MAP_ERR_BADARG);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

}  // namespace

namespace {

// A callback that frees the very map invoking it, reporting the result through user.
int CALLBACK FreeFromCallback(int map, LPCWSTR, int, int, void* user)
{
    *static_cast<int*>(user) = MAP_FreeMap(map);
    return 0;
}

TEST_F(MapApiTest, MapCanBeFreedFromItsOwnCallback)
{
    const int m = Open(0, L"0,1");
    int freed = -1;
    ASSERT_EQ(MAP_SetMapMarkerCB(m, &freed, &FreeFromCallback), MAP_OK);
    ASSERT_EQ(MAP_ShowToolbar(m, 8, 1), MAP_OK);
    auto* button = corda::FindMapView(m)->Toolbar()->findChild<QToolButton*>(QStringLiteral("cordaMapType1"));
    ASSERT_NE(button, nullptr);
    button->click();
    // freed is written by the callback, which runs from the event loop that WaitFor pumps.
    ASSERT_TRUE(maptest::WaitFor([&] { return freed != -1; }));
    EXPECT_EQ(freed, MAP_OK);
    // The map is already freed, so TearDown must not free it again.
    map = 0;
    // The view goes with the next turn of the event loop.
    ASSERT_TRUE(maptest::WaitFor([&] { return host->findChildren<corda::MapView*>().isEmpty(); }));
    EXPECT_EQ(corda::FindMapView(m), nullptr);
    EXPECT_EQ(MAP_IsLoadComplete(m), MAP_ERR_NOMAP);
    EXPECT_TRUE(host->findChildren<corda::MapView*>().isEmpty());
}

}  // namespace
