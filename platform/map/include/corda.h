// libcorda: the map window library. A map is a KDE Marble view embedded in a host window; it shows
// one or more vehicle markers with balloons, driven tracks, a scale bar and a toolbar of map types.
//
// Every call returns 0 on success and one of the MAP_ERR_ codes otherwise; a failed call changes
// nothing. Map, vehicle and track calls belong on the UI thread; from another thread they are carried
// over to it and waited for. Callbacks always arrive on the UI thread. MAP_FixGps and MAP_ConvertGps
// keep no state and may be called from any thread.
//
// Texts are wide strings; positions are decimal degrees written with '.' ("116.3974280").
#pragma once

#include <win/types.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MAP_OK = 0,
    MAP_ERR_NOTINIT = 1,    // MAP_Initialize not called, or no QApplication
    MAP_ERR_BADARG = 2,     // null pointer, unreadable position text, value out of range
    MAP_ERR_NOMAP = 3,      // unknown map handle
    MAP_ERR_NOVEHICLE = 4,  // unknown vehicle id on that map
    MAP_ERR_NOTRACK = 5,    // unknown track id
    MAP_ERR_EXISTS = 6,     // a vehicle with that id already exists
    MAP_ERR_LOADING = 7,    // MAP_IsLoadComplete: the first picture is not drawn yet
    MAP_ERR_BADWINDOW = 8,  // the parent window handle names no window
};

// Datums of MAP_ConvertGps.
enum {
    MAP_DATUM_WGS84 = 0,  // what GPS receivers report
    MAP_DATUM_GCJ02 = 1,  // first offset datum (the one MAP_FixGps produces)
    MAP_DATUM_BD09 = 2,   // second offset datum, derived from the first
};

// Event code of the marker callback's third value.
enum {
    MAP_EVENT_MAPTYPE = 1,  // the user picked a map type on the toolbar; the text is its code
};

// Bit of MAP_SetCenter's last argument.
enum {
    MAP_CENTER_ZOOM = 1,  // also apply the zoom level and centre even on a map the user moved
};

// The marker callback: map handle, text value (for MAP_EVENT_MAPTYPE the decimal map-type code),
// event code, 0, and the user pointer given to MAP_SetMapMarkerCB.
typedef int(CALLBACK* MAP_MARKER_CALLBACK)(int nMap, LPCWSTR pszValue, int nEvent, int nReserved, void* pUser);

int WINAPI MAP_Initialize();
int WINAPI MAP_UnInitialize();
// Language of the map's own texts: a name containing "chinese" (or starting with "zh") selects
// Chinese, anything else English. Maps already open follow at once.
int WINAPI MAP_InitLangague(LPCWSTR pszLanguage);

// Creates a map filling hParent. nMapType: a code of the map-type table (an unknown code falls back
// to the first known code of pszTypeList, else to 0). nZoom: web-map zoom level (0 whole world ..
// 19 streets; every map type zooms that far, those without street detail show their closest
// picture enlarged). nReserved: 0. pszMarkerStyle: "default". nShowScale: 1 shows the scale bar.
// pszTypeList: codes offered on the toolbar, "0,1,3".
// The user zooms with the wheel (about the pointer), a double click (one level, at the point) and
// the map's + and - buttons (top left, always shown), and moves the map by dragging it.
int WINAPI MAP_InitMap(int nMapType, HWND hParent, int nZoom, LPCWSTR pszLongitude, LPCWSTR pszLatitude, int nReserved,
                       LPCWSTR pszMarkerStyle, int nShowScale, LPCWSTR pszTypeList, int* pnMap);
int WINAPI MAP_IsLoadComplete(int nMap);
// nMargin: the toolbar's distance in pixels from the map's top-right corner.
int WINAPI MAP_ShowToolbar(int nMap, int nMargin, int bShow);
int WINAPI MAP_SetMapMarkerCB(int nMap, void* pUser, MAP_MARKER_CALLBACK pfnCallback);
// Centres the map on a position, as a map following a vehicle does. Once the user has dragged the
// map, it keeps the user's view while the position stays inside it, and centres again when the
// position nears the edge; MAP_CENTER_ZOOM always centres and goes back to following.
int WINAPI MAP_SetCenter(int nMap, LPCWSTR pszLongitude, LPCWSTR pszLatitude, int nZoom, int nFlags);
int WINAPI MAP_MoveWnd(int nMap);
int WINAPI MAP_FreeMap(int nMap);

int WINAPI MAP_InsertVehicle(int nMap, int nVehicle);
int WINAPI MAP_SetVehicleName(int nMap, int nVehicle, LPCWSTR pszName);
int WINAPI MAP_SelectVehicle(int nMap, int nVehicle);
// nSector: heading 0..7 (0 north, clockwise in steps of 45 degrees). pszText1, pszText2: short
// texts under the name. pszBalloon: the balloon's text; the map shows it as text and understands only
// <br/>, <span class='b'>..</span> (bold) and the entities &nbsp; &amp; &lt; &gt; &quot; &#39; &#N;.
int WINAPI MAP_UpdateVehicle(int nMap, int nVehicle, LPCWSTR pszLongitude, LPCWSTR pszLatitude, int nSector,
                             int nReserved, LPCWSTR pszText1, LPCWSTR pszText2, LPCWSTR pszBalloon);
int WINAPI MAP_DeleteVehicle(int nMap, int nVehicle);

// Tracks: points are pushed, then drawn together by MAP_TKDrawPoint. Track ids are unique over all maps.
int WINAPI MAP_TKInsertTrack(int nMap, int* pnTrack);
int WINAPI MAP_TKPushPoint(int nTrack, LPCWSTR pszLongitude, LPCWSTR pszLatitude);
int WINAPI MAP_TKDrawPoint(int nTrack);
int WINAPI MAP_TKDeleteTrack(int nTrack);

// WGS-84 to the first offset datum. Positions outside the region that uses it are returned unchanged.
int WINAPI MAP_FixGps(double dLongitude, double dLatitude, double* pdX, double* pdY);
// From one datum to another (MAP_DATUM_ codes); out x is the longitude, out y the latitude.
int WINAPI MAP_ConvertGps(int nFrom, double dLongitude, double dLatitude, int nTo, double* pdX, double* pdY);

#ifdef __cplusplus
}
#endif
