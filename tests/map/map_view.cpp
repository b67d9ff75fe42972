#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <marble/MarbleWidget.h>

#include <gtest/gtest.h>

#include "MapTestUtil.h"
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
    EXPECT_TRUE(
        maptest::WaitFor([&] { return v->size() == QSize(800, 500) && v->Marble()->size() == QSize(800, 500); }));
    EXPECT_EQ(v->size(), QSize(800, 500));
    EXPECT_EQ(v->Marble()->size(), QSize(800, 500));
}

TEST_F(MapViewTest, MapInAHiddenHostStillLoads)
{
    MapView* v = Make(2);
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
}

TEST_F(MapViewTest, VehicleCallsCheckTheIdAndChangeNothingOnFailure)
{
    MapView* v = Make(0);
    const GeoPoint p{116.39, 39.91};
    EXPECT_EQ(v->UpdateVehicle(0, p, 0, L"", L"", L""), MAP_ERR_NOVEHICLE);
    EXPECT_EQ(v->SelectVehicle(0), MAP_ERR_NOVEHICLE);
    EXPECT_EQ(v->SetVehicleName(0, L"x"), MAP_ERR_NOVEHICLE);
    EXPECT_EQ(v->DeleteVehicle(0), MAP_ERR_NOVEHICLE);

    ASSERT_EQ(v->InsertVehicle(0), MAP_OK);
    EXPECT_EQ(v->InsertVehicle(0), MAP_ERR_EXISTS);
    ASSERT_NE(v->FindVehicle(0), nullptr);
    EXPECT_FALSE(v->FindVehicle(0)->placed);

    ASSERT_EQ(v->SetVehicleName(0, L"<b>TRUCK 7</b>"), MAP_OK);
    ASSERT_EQ(v->UpdateVehicle(0, p, 3, L"36.0 km/h", L"", L"<span class='b'>Speed:</span>36"), MAP_OK);
    const corda::Vehicle* car = v->FindVehicle(0);
    EXPECT_TRUE(car->placed);
    EXPECT_EQ(car->sector, 3);
    EXPECT_EQ(car->name, L"<b>TRUCK 7</b>");  // shown as it is, never as markup
    EXPECT_EQ(car->balloon.PlainText(), L"Speed:36");

    for (int bad : {-1, 8, 100}) {
        EXPECT_EQ(v->UpdateVehicle(0, {1.0, 2.0}, bad, L"x", L"y", L"z"), MAP_ERR_BADARG);
        EXPECT_EQ(car->sector, 3);
        EXPECT_EQ(car->pos.lon, p.lon);
        EXPECT_EQ(car->text1, L"36.0 km/h");
    }

    ASSERT_EQ(v->InsertVehicle(1), MAP_OK);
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
    MapView* v = Make(0, {0, 1, 3, 4}, Language::Chinese);
    Pick pick;
    v->SetMarkerCallback(&RecordPick, &pick);
    v->ShowToolbar(8, true);
    ASSERT_NE(v->Toolbar(), nullptr);
    EXPECT_TRUE(v->Toolbar()->isVisible());
    // Near the top-right corner, inside the map.
    EXPECT_EQ(v->Toolbar()->geometry().top(), 8);
    EXPECT_EQ(v->Toolbar()->geometry().right(), 640 - 8 - 1);

    auto* button = v->Toolbar()->findChild<QToolButton*>(QStringLiteral("cordaMapType3"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromWCharArray(corda::Caption(*corda::FindMapType(3), Language::Chinese)));
    v->SetLanguage(Language::English);
    EXPECT_EQ(button->text(), QStringLiteral("Satellite"));

    const std::thread::id uiThread = std::this_thread::get_id();
    button->click();
    EXPECT_EQ(pick.calls, 0) << "the pick arrives from the event loop, not inside the click";
    ASSERT_TRUE(maptest::WaitFor([&] { return pick.calls > 0; }));
    EXPECT_EQ(pick.calls, 1);
    EXPECT_EQ(pick.map, 7);
    EXPECT_EQ(pick.value, L"3");
    EXPECT_EQ(pick.event, MAP_EVENT_MAPTYPE);
    EXPECT_EQ(pick.user, &pick);
    EXPECT_EQ(pick.thread, uiThread);

    // In a narrow map the types stack up instead of running off the left edge.
    host->resize(200, 480);
    EXPECT_TRUE(maptest::WaitFor([&] {
        const QRect bar = v->Toolbar()->geometry();
        return bar.left() >= 8 && bar.right() <= 200 - 8 - 1 && bar.height() > bar.width() / 2;
    }));
    EXPECT_GE(v->Toolbar()->geometry().left(), 8);
    EXPECT_LE(v->Toolbar()->geometry().right(), 200 - 8 - 1);
    EXPECT_GT(v->Toolbar()->height(), v->Toolbar()->width() / 2);

    v->ShowToolbar(8, false);
    EXPECT_FALSE(v->Toolbar()->isVisible());
}

TEST_F(MapViewTest, PositionsOfTheSecondOffsetDatumAreDrawnInWgs84)
{
    const GeoPoint wgs{116.404, 39.915};
    const GeoPoint bd = corda::ConvertDatum(wgs, corda::Datum::Wgs84, corda::Datum::Bd09);
    MapView* v = Make(3);
    const GeoPoint drawn = v->ToWgs84(bd);
    // Within the accuracy of the published inverse (about 0.1 m); the offset itself is about 1 km.
    EXPECT_NEAR(drawn.lon, wgs.lon, 2e-6);
    EXPECT_NEAR(drawn.lat, wgs.lat, 2e-6);
    MapView plain(8, host.get(), *corda::FindMapType(0), {0}, Language::English);
    EXPECT_EQ(plain.ToWgs84(bd).lon, bd.lon);
}

TEST_F(MapViewTest, OnlineMapWithoutNetworkShowsNoTilesState)
{
    // A closed local port stands for a machine without a network.
    MapView::SetTileProbeUrl(QStringLiteral("http://127.0.0.1:9/0/0/0.png"));
    host->show();
    MapView* v = Make(4);
    ASSERT_TRUE(maptest::WaitFor([&] { return v->TileProbeDone(); }));
    EXPECT_TRUE(v->NoTiles());
    ASSERT_TRUE(maptest::WaitFor([&] { return v->LoadComplete(); }));
    const QImage img = v->grab().toImage();
    EXPECT_EQ(img.pixelColor(20, 240).rgb() & 0xFFFFFF, 0xE6E6E6u);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << "no error box";
}

}  // namespace

namespace {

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
    const std::string path = testing::TempDir() + "korvane_map_render.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    std::printf("map picture: %s\n", path.c_str());

    qreal x = 0, y = 0;
    ASSERT_TRUE(v->Marble()->screenCoordinates(car.lon, car.lat, x, y));
    const QPoint at(qRound(x), qRound(y));
    EXPECT_EQ(img.pixel(at) & 0xFFFFFF, corda::kArrowRgb) << "arrow at the vehicle";
    // Sector 2 points east: the arrow reaches further right of the position than left of it.
    EXPECT_GT(CountPixels(img, QRect(at.x() + 4, at.y() - 3, 10, 7), corda::kArrowRgb),
              CountPixels(img, QRect(at.x() - 13, at.y() - 3, 10, 7), corda::kArrowRgb));
    EXPECT_GT(CountPixels(img, img.rect(), corda::kTrackRgb), 100) << "track line";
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
                    l.dark += qGray(c) < 16;
                    ++l.samples;
                }
            }
            l.colours = colours.size();
            return l;
        };
        // Tiles arrive from Marble's threads; wait until the whole map is drawn.
        Look l;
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
