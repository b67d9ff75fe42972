/*
 * Tests MapView directly, without the C interface: a view is built from a handle (7 here), a host
 * widget, a map type, the offered type codes and a language. The tests cover loading and resizing,
 * vehicle bookkeeping, the toolbar and its callback, where the balloon is placed and what it is
 * drawn over, datum conversion, the state shown when online tiles cannot be reached, pixels of a
 * real render, and input by wheel, drag, double-click and zoom buttons. Many checks wait with
 * maptest::WaitFor because Marble loads tiles and place marks on its own threads. WriteShot saves
 * screen images for inspection.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QSet>
#include <QLineF>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <marble/MarbleMap.h>
#include <marble/MarbleModel.h>
#include <QAbstractItemModel>

#include <gtest/gtest.h>

#include "MapTestUtil.h"
#include "Shots.h"
#include "MapTypes.h"
#include "MapView.h"
#include "corda.h"

using corda::GeoPoint;
using corda::Language;
using corda::MapView;

namespace {

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(640, 480);
    }

    MapView* Make(int code, std::vector<int> offered = {0, 1, 3}, Language language = Language::English)
    {
        // Replacing the held view deletes the previous one first, so loops that call Make
        // repeatedly keep one view at a time.
        view.reset(new MapView(7, host.get(), *corda::FindMapType(code), std::move(offered), language));
        return view.get();
    }

    // Declared first so that it goes last: the view is the host's child.
    std::unique_ptr<QWidget> host;
    std::unique_ptr<MapView> view;
};

TEST_F(MapViewTest, LoadsAndFollowsTheHostSize)
{
    host->show();
    MapView* v = Make(0);
    EXPECT_EQ(v->size(), QSize(640, 480));
    EXPECT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
    host->resize(800, 500);
    // The view follows the host through the event loop, so both sizes are polled.
    EXPECT_TRUE(
        maptest::WaitFor([&] { return v->size() == QSize(800, 500) && v->Canvas()->size() == QSize(800, 500); }));
    EXPECT_EQ(v->size(), QSize(800, 500));
    EXPECT_EQ(v->Canvas()->size(), QSize(800, 500));
}

TEST_F(MapViewTest, MapInAHiddenHostStillLoads)
{
    // The host is never shown, yet loading is still expected to finish.
    MapView* v = Make(2);
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
}

TEST_F(MapViewTest, VehicleCallsCheckTheIdAndChangeNothingOnFailure)
{
    MapView* v = Make(0);
    const GeoPoint p{116.39, 39.91};
    // Before an insert every vehicle call reports an unknown id.
    EXPECT_EQ(v->UpdateVehicle(0, p, 0, L"", L"", L""), MAP_ERR_NOVEHICLE);
    EXPECT_EQ(v->SelectVehicle(0), MAP_ERR_NOVEHICLE);
    EXPECT_EQ(v->SetVehicleName(0, L"x"), MAP_ERR_NOVEHICLE);
    EXPECT_EQ(v->DeleteVehicle(0), MAP_ERR_NOVEHICLE);

    ASSERT_EQ(v->InsertVehicle(0), MAP_OK);
    EXPECT_EQ(v->InsertVehicle(0), MAP_ERR_EXISTS);
    ASSERT_NE(v->FindVehicle(0), nullptr);
    // A vehicle has no position until its first update.
    EXPECT_FALSE(v->FindVehicle(0)->placed);

    ASSERT_EQ(v->SetVehicleName(0, L"<b>TRUCK 7</b>"), MAP_OK);
    ASSERT_EQ(v->UpdateVehicle(0, p, 3, L"36.0 km/h", L"", L"<span class='b'>Speed:</span>36"), MAP_OK);
    const corda::Vehicle* car = v->FindVehicle(0);
    EXPECT_TRUE(car->placed);
    EXPECT_EQ(car->sector, 3);
    EXPECT_EQ(car->name, L"<b>TRUCK 7</b>");  // shown as it is, never as markup
    EXPECT_EQ(car->balloon.PlainText(), L"Speed:36");

    // -1, 8 and 100 are out of the sector range; the update is expected to be rejected whole,
    // leaving sector, position and texts as they were.
    for (int bad : {-1, 8, 100}) {
        EXPECT_EQ(v->UpdateVehicle(0, {1.0, 2.0}, bad, L"x", L"y", L"z"), MAP_ERR_BADARG);
        EXPECT_EQ(car->sector, 3);
        EXPECT_EQ(car->pos.lon, p.lon);
        EXPECT_EQ(car->text1, L"36.0 km/h");
    }

    ASSERT_EQ(v->InsertVehicle(1), MAP_OK);
    // Selecting one vehicle clears the selection of the other.
    EXPECT_EQ(v->SelectVehicle(0), MAP_OK);
    EXPECT_TRUE(v->FindVehicle(0)->selected);
    EXPECT_EQ(v->SelectVehicle(1), MAP_OK);
    EXPECT_FALSE(v->FindVehicle(0)->selected);
    EXPECT_TRUE(v->FindVehicle(1)->selected);

    EXPECT_EQ(v->DeleteVehicle(0), MAP_OK);
    EXPECT_EQ(v->FindVehicle(0), nullptr);
    EXPECT_NE(v->FindVehicle(1), nullptr);
}

struct Pick {
    int calls = 0;
    int map = 0;
    std::wstring value;
    int event = 0;
    void* user = nullptr;
    std::thread::id thread;
};

// Records every argument, turning a null value into an empty string, and the thread it ran on.
int RecordPick(int map, const wchar_t* value, int event, int, void* user)
{
    auto* pick = static_cast<Pick*>(user);
    ++pick->calls;
    pick->map = map;
    pick->value = value ? value : L"";
    pick->event = event;
    pick->user = user;
    pick->thread = std::this_thread::get_id();
    return 0;
}

TEST_F(MapViewTest, ToolbarPickCallsBackOnTheUiThreadWithTheCode)
{
    host->show();
    // Starts in Chinese so that SetLanguage can be seen to rewrite the existing button's caption.
    MapView* v = Make(0, {0, 1, 3, 4}, Language::Chinese);
    Pick pick;
    v->SetMarkerCallback(&RecordPick, &pick);
    v->ShowToolbar(8, true);
    ASSERT_NE(v->Toolbar(), nullptr);
    EXPECT_TRUE(v->Toolbar()->isVisible());
    // Near the top-right corner, inside the map.
    EXPECT_EQ(v->Toolbar()->geometry().top(), 8);
    // The first argument of ShowToolbar is the margin: QRect::right is left + width - 1, so a bar
    // 8 px from the right edge of a 640 px map ends at 631.
    EXPECT_EQ(v->Toolbar()->geometry().right(), 640 - 8 - 1);

    auto* button = v->Toolbar()->findChild<QToolButton*>(QStringLiteral("cordaMapType3"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromWCharArray(corda::Caption(*corda::FindMapType(3), Language::Chinese)));
    v->SetLanguage(Language::English);
    EXPECT_EQ(button->text(), QStringLiteral("Satellite"));

    const std::thread::id uiThread = std::this_thread::get_id();
    button->click();
    // The pick is posted to the event loop rather than called inside click().
    EXPECT_EQ(pick.calls, 0) << "the pick arrives from the event loop, not inside the click";
    ASSERT_TRUE(maptest::WaitFor([&] { return pick.calls > 0; }));
    EXPECT_EQ(pick.calls, 1);
    // 7 is the handle given to the view in Make.
    EXPECT_EQ(pick.map, 7);
    EXPECT_EQ(pick.value, L"3");
    EXPECT_EQ(pick.event, MAP_EVENT_MAPTYPE);
    EXPECT_EQ(pick.user, &pick);
    EXPECT_EQ(pick.thread, uiThread);

    // In a narrow map the types are one button with a menu, in one row with the zoom buttons:
    // neither runs off the map nor covers its middle, where the balloon is.
    host->resize(200, 480);
    EXPECT_TRUE(maptest::WaitFor([&] { return v->TypeMenuButton()->isVisibleTo(v); }));
    const QRect bar = v->Toolbar()->geometry();
    const QRect zoom = v->ZoomBar()->geometry();
    EXPECT_GE(bar.left(), 8);
    EXPECT_LE(bar.right(), 200 - 8 - 1);
    EXPECT_FALSE(bar.intersects(zoom));
    EXPECT_LT(bar.bottom(), 60);
    EXPECT_LT(zoom.bottom(), 60);
    EXPECT_FALSE(button->isVisibleTo(v));
    // The menu button shows the caption of the current type, 0.
    EXPECT_EQ(v->TypeMenuButton()->text(), QString::fromWCharArray(corda::Caption(*corda::FindMapType(0), Language::English)));
    QAction* satellite = nullptr;
    for (QAction* a : v->TypeMenuButton()->menu()->actions()) {
        // Each menu action carries its type code as data.
        if (a->data().toInt() == 3) satellite = a;
    }
    ASSERT_NE(satellite, nullptr);
    EXPECT_EQ(satellite->text(), QStringLiteral("Satellite"));
    satellite->trigger();
    ASSERT_TRUE(maptest::WaitFor([&] { return pick.calls > 1; }));
    EXPECT_EQ(pick.value, L"3");
    host->resize(640, 480);
    // Widening the map brings the separate buttons back and hides the menu button.
    EXPECT_TRUE(maptest::WaitFor([&] { return button->isVisibleTo(v); }));
    EXPECT_FALSE(v->TypeMenuButton()->isVisibleTo(v));

    v->ShowToolbar(8, false);
    EXPECT_FALSE(v->Toolbar()->isVisible());
}

namespace {

// The balloon the program shows: six captioned lines, one of them long.
const wchar_t* const kBalloon = L"<span class ='b'>Time:</span>2026-12-10 09:30:08<br/>"
                                L"<span class ='b'>Speed:</span>26.7 mp/h<br/>"
                                L"<span class ='b'>Driver:</span>UNIT A<br/>"
                                L"<span class ='b'>Position:</span>114.0587367, 22.5427683<br/>"
                                L"<span class ='b'>Alarm:</span><br/>"
                                L"<span class ='b'>State:</span><br/>&nbsp;";

// Inserts vehicle 0 with a name, places it in sector 2 with the six-line balloon, and selects it
// so the balloon is shown.
void ShowBalloon(MapView* v, const GeoPoint& at)
{
    ASSERT_EQ(v->InsertVehicle(0), MAP_OK);
    ASSERT_EQ(v->SetVehicleName(0, L"PLATE-123"), MAP_OK);
    ASSERT_EQ(v->UpdateVehicle(0, at, 2, L"26.7 mp/h", L"", kBalloon), MAP_OK);
    ASSERT_EQ(v->SelectVehicle(0), MAP_OK);
}

}  // namespace

// The balloon is drawn over the map's place names: the names shown or not, it looks the same.
TEST_F(MapViewTest, PlaceNamesStayUnderTheBalloon)
{
    host->show();
    MapView* v = Make(0);
    v->SetZoomLevel(9);
    const GeoPoint car{113.75, 22.84};  // below Dongguan, whose name is where the balloon goes
    v->CenterOn(car);
    ShowBalloon(v, car);
    ASSERT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
    // Inside its rounded, smoothed edge the balloon covers the map whole.
    const QRect balloon = v->BalloonRect(0).adjusted(4, 4, -4, -4);
    ASSERT_FALSE(balloon.isEmpty());
    // Switches Marble's place names on or off, redraws the overlay and captures only the balloon's
    // rectangle.
    auto grab = [&](bool names) {
        v->Map()->setShowCities(names);
        v->Map()->setShowOtherPlaces(names);
        v->RedrawOverlay();
        return host->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(balloon);
    };
    // An empty balloon text clears the balloon, leaving the map visible in its rectangle.
    ASSERT_EQ(v->UpdateVehicle(0, car, 2, L"26.7 mp/h", L"", L""), MAP_OK);
    // Without the balloon, the place names show there once Marble's threads have loaded them.
    ASSERT_TRUE(maptest::WaitFor([&] { return v->Map()->model()->placemarkModel()->rowCount() > 1000; }, 60000));
    QImage bare;
    // Grabs until two grabs in a row are equal, so bare is a settled image without names.
    ASSERT_TRUE(maptest::WaitFor([&] {
        const QImage next = grab(false);
        const bool settled = next == bare;
        bare = next;
        return settled;
    }));
    // Turning names on must change that area, or the test would prove nothing.
    ASSERT_TRUE(maptest::WaitFor([&] { return grab(true) != bare; })) << "no place name where the balloon goes";
    ASSERT_EQ(v->UpdateVehicle(0, car, 2, L"26.7 mp/h", L"", kBalloon), MAP_OK);
    // With the balloon back, names on and off give the same pixels, so the balloon lies on top of
    // them.
    EXPECT_EQ(grab(false), grab(true)) << "a place name drawn over the balloon";
    WriteShot(host.get(), "map-balloon-over-places.png");
}

// In a map as narrow as the Video page's at 800 x 600, the balloon stays whole and clear of the
// map's buttons; in a wide one it stands above the vehicle.
TEST_F(MapViewTest, TheBalloonKeepsClearOfTheButtonsAndInsideTheMap)
{
    host->show();
    // The program's text size on a desktop (the offscreen platform's default is larger).
    QFont font = host->font();
    font.setPointSize(9);
    host->setFont(font);
    // 190 x 370 for the narrow case, 640 x 480 for the wide one.
    for (const QSize size : {QSize(190, 370), QSize(640, 480)}) {
        SCOPED_TRACE(size.width());
        host->resize(size);
        MapView* v = Make(0, {0, 1, 2, 3, 4});
        v->ShowToolbar(8, true);
        v->SetZoomLevel(12);
        const GeoPoint car{114.0587, 22.5428};
        ShowBalloon(v, car);
        ASSERT_TRUE(maptest::WaitFor([&] { return v->size() == size && v->LoadComplete(); }));
        // Centred after loading, so the balloon is placed for the view as it finally is.
        v->CenterOn(car);  // as the program follows the vehicle
        const QRect balloon = v->BalloonRect(0);
        ASSERT_FALSE(balloon.isEmpty());
        EXPECT_GE(balloon.left(), 0);
        EXPECT_LE(balloon.right(), size.width() - 1);
        EXPECT_GE(balloon.top(), 0);
        EXPECT_FALSE(balloon.intersects(v->Toolbar()->geometry())) << "under the map types";
        EXPECT_FALSE(balloon.intersects(v->ZoomBar()->geometry())) << "under the zoom buttons";
        QPointF at;
        ASSERT_TRUE(v->ScreenPosition(car, &at));
        // Only in the wide map must the balloon end above the vehicle's screen point; in the
        // narrow one only the bounds and button checks apply.
        if (size.width() >= 400) {
            EXPECT_LT(balloon.bottom(), at.y());
        }
        WriteShot(host.get(), size.width() < 400 ? "map-balloon-narrow.png" : "map-balloon-wide.png");
        // Deletes this view before the next size makes a new one.
        view.reset();
    }
}

TEST_F(MapViewTest, PositionsOfTheSecondOffsetDatumAreDrawnInWgs84)
{
    const GeoPoint wgs{116.404, 39.915};
    const GeoPoint bd = corda::ConvertDatum(wgs, corda::Datum::Wgs84, corda::Datum::Bd09);
    MapView* v = Make(3);
    // Type 3 is expected to convert its datum back to WGS84 for drawing.
    const GeoPoint drawn = v->ToWgs84(bd);
    // Within the accuracy of the published inverse (about 0.1 m); the offset itself is about 1 km.
    EXPECT_NEAR(drawn.lon, wgs.lon, 2e-6);
    EXPECT_NEAR(drawn.lat, wgs.lat, 2e-6);
    MapView plain(8, host.get(), *corda::FindMapType(0), {0}, Language::English);
    // Type 0 leaves coordinates unchanged.
    EXPECT_EQ(plain.ToWgs84(bd).lon, bd.lon);
}

TEST_F(MapViewTest, OnlineMapWithoutNetworkShowsNoTilesState)
{
    // A closed local port stands for a machine without a network.
    MapView::SetTileProbeUrl(QStringLiteral("http://127.0.0.1:9/0/0/0.png"));
    host->show();
    MapView* v = Make(4);
    // The probe must finish before NoTiles is meaningful.
    ASSERT_TRUE(maptest::WaitFor([&] { return v->TileProbeDone(); }));
    EXPECT_TRUE(v->NoTiles());
    ASSERT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
    const QImage img = v->grab().toImage();
    // The pixel at (20, 240), away from the overlays, is expected to be the flat fill the view
    // draws instead of tiles.
    EXPECT_EQ(img.pixelColor(20, 240).rgb() & 0xFFFFFF, 0xE6E6E6u);
    // The failure must show no dialog.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << "no error box";
}

}  // namespace

namespace {

// Clips the area to the image and counts pixels whose RGB matches, ignoring alpha.
int CountPixels(const QImage& img, const QRect& area, QRgb rgb)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    }
    return n;
}

TEST_F(MapViewTest, RendersVehicleArrowBalloonAndTrackOverARealMap)
{
    host->show();
    MapView* v = Make(0);
    v->SetZoomLevel(10);
    v->CenterOn({116.36, 39.90});
    v->InsertTrack(1);
    corda::Track* track = v->FindTrack(1);
    ASSERT_NE(track, nullptr);
    // Eleven points stepping 0.014 east with a small zig-zag north; the last, i = 10, is at
    // (116.36, 39.84 + 0.01 + 0.04) = (116.36, 39.89), where the vehicle stands.
    for (int i = 0; i <= 10; ++i)
        track->drawn.push_back({116.22 + 0.014 * i, 39.84 + (i % 3) * 0.01 + 0.004 * i});
    const GeoPoint car = track->drawn.back();
    ASSERT_EQ(v->InsertVehicle(0), MAP_OK);
    ASSERT_EQ(v->SetVehicleName(0, L"京A-12345"), MAP_OK);
    ASSERT_EQ(v->UpdateVehicle(0, car, 2, L"36.0 km/h", L"",
                               L"<span class ='b'>Time:</span>2024-05-01 08:30:00<br/>"
                               L"<span class ='b'>Speed:</span>36.0 km/h<br/>"
                               L"<span class ='b'>Driver:</span><b>&\"Li\"</b><br/>&nbsp;"),
              MAP_OK);
    ASSERT_EQ(v->SelectVehicle(0), MAP_OK);
    v->RedrawOverlay();
    ASSERT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
    // Texture tiles load on Marble's threads: the map is there once it shows many colours.
    auto colourCount = [](const QImage& img) {
        QSet<QRgb> colours;
        for (int yy = 0; yy < img.height(); yy += 2) {
            for (int xx = 0; xx < img.width(); xx += 2)
                colours.insert(img.pixel(xx, yy) & 0xFFFFFF);
        }
        return colours.size();
    };
    auto grab = [&] { return host->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_TRUE(maptest::WaitFor([&] { return colourCount(grab()) > 40; }));

    const QImage img = grab();
    const std::string path = WriteShot(img, "map-render.png");
    ASSERT_FALSE(path.empty());
    std::printf("map picture: %s\n", path.c_str());

    QPointF carAt;
    ASSERT_TRUE(v->ScreenPosition(car, &carAt));
    const QPoint at = carAt.toPoint();
    // The pixel at the vehicle's screen position has the arrow colour.
    EXPECT_EQ(img.pixel(at) & 0xFFFFFF, corda::kArrowRgb) << "arrow at the vehicle";
    // Sector 2 points east: the arrow reaches further right of the position than left of it.
    EXPECT_GT(CountPixels(img, QRect(at.x() + 4, at.y() - 3, 10, 7), corda::kArrowRgb),
              CountPixels(img, QRect(at.x() - 13, at.y() - 3, 10, 7), corda::kArrowRgb));
    EXPECT_GT(CountPixels(img, img.rect(), corda::kTrackRgb), 100) << "track line";
    // A 160 x 90 box from 120 px to 30 px above the vehicle, where the balloon is expected.
    EXPECT_GT(CountPixels(img, QRect(at.x() - 80, at.y() - 120, 160, 90), qRgb(255, 255, 255)), 800) << "balloon";

    // The map itself: many colours besides those of the overlay.
    EXPECT_GT(colourCount(img), 40);
}

}  // namespace

namespace {

TEST_F(MapViewTest, OfflineThemesDrawAWholeMapWithoutNetwork)
{
    host->show();
    for (const auto& type : corda::AllMapTypes()) {
        // Online types need a network, so only offline themes are checked here.
        if (type.online) continue;
        MapView* v = Make(type.code);
        v->SetZoomLevel(7);
        v->CenterOn({116.40, 39.90});
        ASSERT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); })) << type.themeId;
        struct Look {
            int colours = 0, dark = 0, samples = 0;
        };
        auto look = [&] {
            const QImage img = v->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QSet<QRgb> colours;
            Look l;
            for (int y = 0; y < img.height(); y += 3) {
                for (int x = 0; x < img.width(); x += 3) {
                    const QRgb c = img.pixel(x, y);
                    colours.insert(c & 0xFFFFFF);
                    // A sample counts as dark when its grey value is below 16, the look of a
                    // missing tile.
                    l.dark += qGray(c) < 16;
                    ++l.samples;
                }
            }
            l.colours = colours.size();
            return l;
        };
        // Tiles arrive from Marble's threads; wait until the whole map is drawn.
        Look l;
        // The WaitFor result is not asserted: the expectations below report which condition was
        // still unmet.
        maptest::WaitFor([&] {
            l = look();
            return !v->NoTiles() && l.colours > 15 && l.dark < l.samples / 5;
        });
        EXPECT_FALSE(v->NoTiles()) << type.themeId;
        EXPECT_GT(l.colours, 15) << type.themeId;
        EXPECT_LT(l.dark, l.samples / 5) << type.themeId << ": missing tiles show black";
        view.reset();
    }
}

}  // namespace

// ---- zooming and moving by hand, with the events the window system delivers ----
namespace {

class MapInputTest : public MapViewTest {
protected:
    // Shows the host and a view of the given type at zoom 12, centred on a fixed point.
    MapView* Shown(int code = 0)
    {
        host->show();
        MapView* v = Make(code);
        v->SetZoomLevel(12);
        v->CenterOn({114.06, 22.54});
        return v;
    }
    QWindow* Window() { return host->windowHandle(); }
    // The map point under a position of the canvas (which fills the host).
    static GeoPoint Under(MapView* v, const QPointF& at)
    {
        qreal lon = 0, lat = 0;
        // Marble's geoCoordinates maps a canvas pixel to a coordinate and returns false when the
        // pixel is off the globe.
        EXPECT_TRUE(v->Map()->geoCoordinates(qRound(at.x()), qRound(at.y()), lon, lat));
        return {lon, lat};
    }
    static double Distance(MapView* v, const GeoPoint& p, const QPointF& at)
    {
        QPointF now;
        // 1e9 when the point is off screen, so any distance check then fails.
        if (!v->ScreenPosition(p, &now)) return 1e9;
        return QLineF(now, at).length();
    }
    // A wheel turn goes to the widget under the pointer, as the window delivers it.
    void Wheel(const QPoint& at, int delta)
    {
        // childAt returns the deepest widget at the point, so the event reaches the canvas or
        // whatever covers it, as a real wheel turn would.
        QWidget* target = host->childAt(at);
        ASSERT_NE(target, nullptr);
        QWheelEvent event(QPointF(target->mapFrom(host.get(), at)), QPointF(host->mapToGlobal(at)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
};

// 200 * ln(factor): Marble's zoom unit for a change of scale by that factor.
int ZoomStep(double factor) { return static_cast<int>(std::lround(200.0 * std::log(factor))); }

TEST_F(MapInputTest, WheelZoomsAboutThePointer)
{
    MapView* v = Shown();
    EXPECT_EQ(host->childAt(QPoint(400, 300)), v->Canvas()) << "nothing covers the map";
    struct Case {
        QPoint at;
        int delta;
        double factor;
    };
    // One notch (120) is half a level, a factor of sqrt 2: ZoomStep gives round(200 * 0.347) = 69.
    // 240 gives a factor 2 (139) and -360 a factor 2^-1.5 (-208). Two half notches of 60 add up to
    // one notch.
    const Case cases[] = {
        {{400, 300}, 120, std::sqrt(2.0)},  // one notch: half a level
        {{150, 120}, 240, 2.0},
        {{500, 400}, -360, 1.0 / std::pow(2.0, 1.5)},
        {{320, 240}, 60, 1.0},             // half a notch does nothing yet...
        {{320, 240}, 60, std::sqrt(2.0)},  // ...the other half does
    };
    for (const Case& c : cases) {
        const int zoom = v->Zoom();
        const GeoPoint under = Under(v, c.at);
        QPointF before;
        ASSERT_TRUE(v->ScreenPosition(under, &before));
        Wheel(c.at, c.delta);
        EXPECT_NEAR(v->Zoom(), zoom + ZoomStep(c.factor), 1) << c.delta;
        // The geographic point under the pointer stays within a pixel of where it was.
        EXPECT_LT(Distance(v, under, before), 1.0) << "the point under the pointer stays there";
    }
    EXPECT_FALSE(v->MovedByUser()) << "zooming is not moving";
}

TEST_F(MapInputTest, DragMovesTheMapAndDoubleClickZoomsIn)
{
    MapView* v = Shown();
    const QPoint from(300, 260), to(420, 180);
    const GeoPoint grabbed = Under(v, from);
    QPointF grabbedAt;
    ASSERT_TRUE(v->ScreenPosition(grabbed, &grabbedAt));
    const int zoom = v->Zoom();
    // Press, four moves and release through the window, as the window system delivers a drag.
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(Window(), from + (to - from) * i / 4);
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, to);
    // The drag moves the point by (120, -80) on screen, and it must follow to within a pixel.
    EXPECT_LT(Distance(v, grabbed, grabbedAt + (to - from)), 1.0) << "the grabbed point follows the pointer";
    EXPECT_EQ(v->Zoom(), zoom);
    EXPECT_TRUE(v->MovedByUser());

    const QPoint at(200, 150);
    const GeoPoint clicked = Under(v, at);
    QPointF before;
    ASSERT_TRUE(v->ScreenPosition(clicked, &before));
    // A double-click zooms in by a factor of 2 about the clicked point.
    QTest::mouseDClick(Window(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR(v->Zoom(), zoom + ZoomStep(2.0), 1);
    EXPECT_LT(Distance(v, clicked, before), 1.0);
}

TEST_F(MapInputTest, ZoomButtonsReachStreetsOnEveryMapType)
{
    MapView* v = Shown();
    QWidget* in = v->ZoomBar()->findChild<QWidget*>(QStringLiteral("cordaZoomIn"));
    QWidget* out = v->ZoomBar()->findChild<QWidget*>(QStringLiteral("cordaZoomOut"));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(in->isVisible());
    EXPECT_TRUE(out->isVisible());
    // Clicks through the window at the button's centre in host coordinates, so hit testing picks
    // the button as for a real click.
    const auto click = [&](QWidget* button) {
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, button->mapTo(host.get(), button->rect().center()));
    };
    const int zoom = v->Zoom();
    const GeoPoint centre = v->Center();
    click(in);
    EXPECT_NEAR(v->Zoom(), zoom + ZoomStep(2.0), 1);
    click(out);
    click(out);
    // In once and out twice leaves the map one factor of 2 below where it started.
    EXPECT_NEAR(v->Zoom(), zoom - ZoomStep(2.0), 1);
    EXPECT_NEAR(v->Center().lon, centre.lon, 1e-6) << "the buttons zoom about the centre";

    // Every offline type zooms in far enough that a short drive fills the map: at the closest view
    // (web-map level 19) 50 m are more than 150 pixels, beyond the closest view of the type's own theme.
    for (const auto& type : corda::AllMapTypes()) {
        if (type.online) continue;
        MapView* t = Make(type.code);
        t->CenterOn({114.06, 22.54});
        // Zooms in until the zoom-in button is disabled, which is expected to happen at
        // MaximumZoom.
        while (t->ZoomBar()->findChild<QWidget*>(QStringLiteral("cordaZoomIn"))->isEnabled())
            t->ZoomBy(2.0);
        EXPECT_EQ(t->Zoom(), t->MaximumZoom()) << type.themeId;
        EXPECT_GT(t->Zoom(), t->Map()->maximumZoom()) << type.themeId;
        QPointF a, b;
        ASSERT_TRUE(t->ScreenPosition({114.06, 22.54}, &a));
        // 0.0005 degrees of longitude at latitude 22.54 is 0.0005 * 111320 * cos 22.54 = about 51
        // m.
        ASSERT_TRUE(t->ScreenPosition({114.0605, 22.54}, &b)) << "about 50 m east";
        EXPECT_GT(b.x() - a.x(), 150) << type.themeId;
        // A factor of 0 takes the view to its minimum zoom, where zoom-out is disabled.
        t->ZoomBy(0.0);
        EXPECT_EQ(t->Zoom(), t->MinimumZoom()) << type.themeId;
        EXPECT_FALSE(t->ZoomBar()->findChild<QWidget*>(QStringLiteral("cordaZoomOut"))->isEnabled());
    }
}

// The map draws without Marble's web-page popup, so no web engine process is started for it.
TEST_F(MapInputTest, AMapStartsNoWebEngine)
{
    MapView* v = Shown();
    ASSERT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
    (void)host->grab();
    QCoreApplication::processEvents();
    std::vector<std::string> children;
    // Scans /proc for processes whose parent is this test. A stat line holds the command name in
    // parentheses followed by ") ", the state and the parent pid; rfind finds the last ')' because
    // a name may contain one itself.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t close = line.rfind(')');
        const size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        // Keeps the command name between the parentheses.
        if (ppid == ::getpid()) children.push_back(line.substr(open + 1, close - open - 1));
    }
    for (const std::string& name : children)
        EXPECT_EQ(name.find("WebEngine"), std::string::npos) << name;
}

}  // namespace
