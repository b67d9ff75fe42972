// The MAP_ entry points: argument checks, handle tables and the hop to the UI thread.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QString>

#include <win/HandleTable.h>
#include <win/files.h>
#include <win/ui/QtBridge.h>

#include "MapRegistry.h"
#include "MapTypes.h"
#include "MapView.h"
#include "corda.h"

namespace corda {
namespace {

struct Registry {
    bool initialized = false;
    Language language = Language::English;
    int nextTrack = 1;
    // Map handles 1, 2, 3, ..., never reused. Used on the UI thread; a map dies with its host
    // window too, hence the guarded pointer.
    winbase::HandleTable<int, QPointer<MapView>> maps;
    std::map<int, int> trackMap;           // track id -> map handle
    std::vector<QPointer<MapView>> freed;  // freed maps whose deletion is still queued
};

Registry& R()
{
    static Registry registry;
    return registry;
}

// Runs a call on the UI thread; the map's widgets live there.
template <class F> int OnUi(F&& fn)
{
    if (!QApplication::instance()) return MAP_ERR_NOTINIT;
    if (IsUiThread()) return fn();
    int rc = MAP_ERR_NOTINIT;
    RunOnUiThreadBlocking([&] { rc = fn(); });
    return rc;
}

bool ParseCoordinate(LPCWSTR text, double limit, double* out)
{
    if (!text) return false;
    bool ok = false;
    // QString::toDouble reads '.' whatever the locale.
    const double v = QString::fromWCharArray(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -limit || v > limit) return false;
    *out = v;
    return true;
}

bool ParsePosition(LPCWSTR lon, LPCWSTR lat, GeoPoint* out)
{
    return ParseCoordinate(lon, 180.0, &out->lon) && ParseCoordinate(lat, 90.0, &out->lat);
}

std::wstring Text(LPCWSTR s) { return s ? std::wstring(s) : std::wstring(); }

}  // namespace

MapView* FindMapView(int map)
{
    const std::shared_ptr<QPointer<MapView>> view = R().maps.Find(map);
    return view ? view->data() : nullptr;
}

MapView* FindTrackView(int track)
{
    auto it = R().trackMap.find(track);
    if (it == R().trackMap.end()) return nullptr;
    MapView* view = FindMapView(it->second);
    return view && view->FindTrack(track) ? view : nullptr;
}

namespace {

// Runs fn(view) on the UI thread for a known map; an unknown id fails and changes nothing.
template <typename F> int OnMap(int map, F fn)
{
    return OnUi([=] {
        MapView* view = FindMapView(map);
        return view ? fn(view) : static_cast<int>(MAP_ERR_NOMAP);
    });
}

// The same for the map that holds a known track.
template <typename F> int OnTrackMap(int track, F fn)
{
    return OnUi([=] {
        MapView* view = FindTrackView(track);
        return view ? fn(view) : static_cast<int>(MAP_ERR_NOTRACK);
    });
}

}  // namespace

}  // namespace corda

using namespace corda;

extern "C" {

int WINAPI MAP_Initialize()
{
    // Marble keeps its place marks and tiles in its folder of the user's data folder; made here, it
    // is the user's alone whatever the umask (Marble would make it with the mode the umask leaves).
    if (const std::string data = winbase::UserBaseFolder("XDG_DATA_HOME", ".local/share"); !data.empty())
        winbase::MakePrivateFolders(data + "/marble");
    R().initialized = true;
    return MAP_OK;
}

int WINAPI MAP_UnInitialize()
{
    const std::vector<std::shared_ptr<QPointer<MapView>>> maps = R().maps.TakeAll();
    if (QApplication::instance()) {
        OnUi([&maps] {
            for (const auto& view : maps) {
                if (*view) delete view->data();
            }
            // A map freed inside a loop that has ended since would otherwise outlive the library
            // (and its web parts the application).
            for (QPointer<MapView>& view : R().freed) {
                if (view) delete view.data();
            }
            return MAP_OK;
        });
    }
    R().trackMap.clear();
    R().freed.clear();
    R().initialized = false;
    return MAP_OK;
}

int WINAPI MAP_InitLangague(LPCWSTR pszLanguage)
{
    if (!pszLanguage) return MAP_ERR_BADARG;
    const Language language = LanguageFromName(pszLanguage);
    R().language = language;
    if (!QApplication::instance()) return MAP_OK;
    return OnUi([language] {
        for (const auto& view : R().maps.All()) {
            if (*view) (*view)->SetLanguage(language);
        }
        return MAP_OK;
    });
}

int WINAPI MAP_InitMap(int nMapType, HWND hParent, int nZoom, LPCWSTR pszLongitude, LPCWSTR pszLatitude,
                       int /*nReserved*/, LPCWSTR /*pszMarkerStyle*/, int nShowScale, LPCWSTR pszTypeList, int* pnMap)
{
    if (!pnMap) return MAP_ERR_BADARG;
    return OnUi([=] {
        if (!R().initialized) return static_cast<int>(MAP_ERR_NOTINIT);
        QWidget* host = WidgetFromHwnd(hParent);
        if (!host) return static_cast<int>(MAP_ERR_BADWINDOW);
        GeoPoint centre;
        if (!ParsePosition(pszLongitude, pszLatitude, &centre)) return static_cast<int>(MAP_ERR_BADARG);
        std::vector<int> offered = ParseTypeList(Text(pszTypeList));
        // A type that this build does not know shows the first offered one rather than no map.
        const MapTypeInfo* type = FindMapType(nMapType);
        if (!type) type = FindMapType(offered.empty() ? 0 : offered.front());
        if (offered.empty()) offered.push_back(type->code);
        // The view is made knowing its handle; until then the handle finds no view.
        auto slot = std::make_shared<QPointer<MapView>>();
        const int handle = R().maps.Add(slot);
        if (handle == 0)  // every map number has been given out
            return static_cast<int>(MAP_ERR_NOMAP);
        auto* view = new MapView(handle, host, *type, std::move(offered), R().language);
        *slot = view;
        view->SetShowScale(nShowScale != 0);
        view->SetZoomLevel(nZoom);
        view->CenterOn(view->ToWgs84(centre));
        *pnMap = handle;
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_IsLoadComplete(int nMap)
{
    return OnMap(nMap, [=](MapView* view) {
        return view->LoadComplete() ? static_cast<int>(MAP_OK) : static_cast<int>(MAP_ERR_LOADING);
    });
}

int WINAPI MAP_ShowToolbar(int nMap, int nMargin, int bShow)
{
    return OnMap(nMap, [=](MapView* view) {
        view->ShowToolbar(nMargin, bShow != 0);
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_SetMapMarkerCB(int nMap, void* pUser, MAP_MARKER_CALLBACK pfnCallback)
{
    return OnMap(nMap, [=](MapView* view) {
        view->SetMarkerCallback(pfnCallback, pUser);
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_SetCenter(int nMap, LPCWSTR pszLongitude, LPCWSTR pszLatitude, int nZoom, int nFlags)
{
    return OnMap(nMap, [=](MapView* view) {
        GeoPoint p;
        if (!ParsePosition(pszLongitude, pszLatitude, &p)) return static_cast<int>(MAP_ERR_BADARG);
        const bool zoom = (nFlags & MAP_CENTER_ZOOM) != 0;
        if (zoom) view->SetZoomLevel(nZoom);
        view->Follow(view->ToWgs84(p), zoom);
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_MoveWnd(int nMap)
{
    return OnMap(nMap, [=](MapView* view) {
        view->FollowHost();
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_FreeMap(int nMap)
{
    return OnMap(nMap, [=](MapView* view) {
        R().maps.Remove(nMap);
        for (auto it = R().trackMap.begin(); it != R().trackMap.end();) {
            if (it->second == nMap)
                it = R().trackMap.erase(it);
            else
                ++it;
        }
        // Later, not now: the call may come from inside this map's own callback.
        view->hide();
        view->SetMarkerCallback(nullptr, nullptr);
        view->deleteLater();
        R().freed.emplace_back(view);
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_InsertVehicle(int nMap, int nVehicle)
{
    return OnUi([=] {
        MapView* view = FindMapView(nMap);
        return view ? view->InsertVehicle(nVehicle) : static_cast<int>(MAP_ERR_NOMAP);
    });
}

int WINAPI MAP_SetVehicleName(int nMap, int nVehicle, LPCWSTR pszName)
{
    if (!pszName) return MAP_ERR_BADARG;
    const std::wstring name = pszName;
    return OnUi([=] {
        MapView* view = FindMapView(nMap);
        return view ? view->SetVehicleName(nVehicle, name) : static_cast<int>(MAP_ERR_NOMAP);
    });
}

int WINAPI MAP_SelectVehicle(int nMap, int nVehicle)
{
    return OnUi([=] {
        MapView* view = FindMapView(nMap);
        return view ? view->SelectVehicle(nVehicle) : static_cast<int>(MAP_ERR_NOMAP);
    });
}

int WINAPI MAP_UpdateVehicle(int nMap, int nVehicle, LPCWSTR pszLongitude, LPCWSTR pszLatitude, int nSector,
                             int /*nReserved*/, LPCWSTR pszText1, LPCWSTR pszText2, LPCWSTR pszBalloon)
{
    const std::wstring text1 = Text(pszText1), text2 = Text(pszText2), balloon = Text(pszBalloon);
    return OnMap(nMap, [=](MapView* view) {
        GeoPoint p;
        if (!ParsePosition(pszLongitude, pszLatitude, &p)) return static_cast<int>(MAP_ERR_BADARG);
        return view->UpdateVehicle(nVehicle, view->ToWgs84(p), nSector, text1, text2, balloon);
    });
}

int WINAPI MAP_DeleteVehicle(int nMap, int nVehicle)
{
    return OnUi([=] {
        MapView* view = FindMapView(nMap);
        return view ? view->DeleteVehicle(nVehicle) : static_cast<int>(MAP_ERR_NOMAP);
    });
}

int WINAPI MAP_TKInsertTrack(int nMap, int* pnTrack)
{
    if (!pnTrack) return MAP_ERR_BADARG;
    return OnMap(nMap, [=](MapView* view) {
        const int id = R().nextTrack++;
        R().trackMap[id] = nMap;
        view->InsertTrack(id);
        *pnTrack = id;
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_TKPushPoint(int nTrack, LPCWSTR pszLongitude, LPCWSTR pszLatitude)
{
    return OnTrackMap(nTrack, [=](MapView* view) {
        GeoPoint p;
        if (!ParsePosition(pszLongitude, pszLatitude, &p)) return static_cast<int>(MAP_ERR_BADARG);
        view->FindTrack(nTrack)->pending.push_back(view->ToWgs84(p));
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_TKDrawPoint(int nTrack)
{
    return OnTrackMap(nTrack, [=](MapView* view) {
        Track* track = view->FindTrack(nTrack);
        track->drawn.insert(track->drawn.end(), track->pending.begin(), track->pending.end());
        track->pending.clear();
        view->RedrawOverlay();
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_TKDeleteTrack(int nTrack)
{
    return OnTrackMap(nTrack, [=](MapView* view) {
        view->DeleteTrack(nTrack);
        R().trackMap.erase(nTrack);
        return static_cast<int>(MAP_OK);
    });
}

int WINAPI MAP_FixGps(double dLongitude, double dLatitude, double* pdX, double* pdY)
{
    if (!pdX || !pdY || !std::isfinite(dLongitude) || !std::isfinite(dLatitude)) return MAP_ERR_BADARG;
    const GeoPoint p = Wgs84ToGcj02({dLongitude, dLatitude});
    *pdX = p.lon;
    *pdY = p.lat;
    return MAP_OK;
}

int WINAPI MAP_ConvertGps(int nFrom, double dLongitude, double dLatitude, int nTo, double* pdX, double* pdY)
{
    auto known = [](int d) { return d == MAP_DATUM_WGS84 || d == MAP_DATUM_GCJ02 || d == MAP_DATUM_BD09; };
    if (!pdX || !pdY || !known(nFrom) || !known(nTo) || !std::isfinite(dLongitude) || !std::isfinite(dLatitude))
        return MAP_ERR_BADARG;
    const GeoPoint p = ConvertDatum({dLongitude, dLatitude}, static_cast<Datum>(nFrom), static_cast<Datum>(nTo));
    *pdX = p.lon;
    *pdY = p.lat;
    return MAP_OK;
}

}  // extern "C"
