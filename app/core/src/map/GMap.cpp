// The map wrapper on the map library's MAP_ calls.

#include "GMap.h"

#include <unistd.h>

#include "GpsText.h"
#include "Language.h"
#include "LogFile.h"
#include "Setting.h"

BOOL CGMap::Init(int nMapType, HWND hParent, LPCWSTR pszLongitude, LPCWSTR pszLatitude, int nZoom)
{
    int nMap = 0;
    const CString types = MapTypeList();
    // A nonzero result means failure, and m_nMap keeps its previous value.
    if (MAP_InitMap(nMapType, hParent, nZoom, pszLongitude, pszLatitude, 0, L"default", 1, types, &nMap) != 0)
        return FALSE;
    m_nMap = nMap;
    // Logs the process id with the map type.
    WRITE_LOG(L"Map (%d): type %d", static_cast<int>(::getpid()), nMapType);
    return TRUE;
}

CString CGMap::MapTypeList()
{
    CSetting* s = CSetting::GetInstance();
    const int n = s->GetMapTypeCount();
    CString list;
    for (int i = 0; i < n; ++i) {
        CString v;
        v.Format(L"%d", s->GetMapTypeValue(i));
        if (!list.IsEmpty()) list += L",";
        list += v;
    }
    if (list.IsEmpty()) list.Format(L"%d,%d,%d", 0, 1, 3);
    return list;
}

// MAP_IsLoadComplete returns 0 once loading is done. With no map, the answer is FALSE.
BOOL CGMap::IsLoadComplete() { return m_nMap != 0 && MAP_IsLoadComplete(m_nMap) == 0; }

int CGMap::ShowToolbar()
{
    // The type switch is shown only when more than one type is configured. The method returns 1
    // whether or not a map exists.
    if (m_nMap != 0) MAP_ShowToolbar(m_nMap, 8, CSetting::GetInstance()->GetMapTypeCount() > 1 ? 1 : 0);
    return 1;
}

void CGMap::SetMapMarkerCB(MAP_MARKER_CALLBACK pfn)
{
    // This object is passed as the callback's context.
    if (m_nMap != 0) MAP_SetMapMarkerCB(m_nMap, this, pfn);
}

void CGMap::SetCenter(LPCWSTR pszLongitude, LPCWSTR pszLatitude)
{
    if (m_nMap != 0) MAP_SetCenter(m_nMap, pszLongitude, pszLatitude, 16, 0);
}

void CGMap::MoveWnd()
{
    if (m_nMap != 0) MAP_MoveWnd(m_nMap);
}

void CGMap::FreeMap()
{
    // Freeing twice is harmless, because the handle is zeroed after the first call.
    if (m_nMap == 0) return;
    MAP_FreeMap(m_nMap);
    m_nMap = 0;
    // The library dropped the map's vehicles and tracks with it.
    m_nTrack = -1;
    m_nVehicle = -1;
}

void CGMap::InsertTrack()
{
    // Keeps at most one track. A failed insert leaves m_nTrack at -1.
    if (m_nMap == 0 || m_nTrack != -1) return;
    int nTrack = -1;
    if (MAP_TKInsertTrack(m_nMap, &nTrack) == 0) m_nTrack = nTrack;
}

void CGMap::DeleteTrack()
{
    if (m_nMap == 0 || m_nTrack == -1) return;
    MAP_TKDeleteTrack(m_nTrack);
    m_nTrack = -1;
}

void CGMap::DeleteVehicle(int nId)
{
    // Deletes by the id given, not by the stored m_nVehicle, and then forgets the stored vehicle.
    if (m_nMap == 0 || m_nVehicle == -1) return;
    MAP_DeleteVehicle(m_nMap, nId);
    m_nVehicle = -1;
}

// Only the first id is inserted. Once a vehicle is stored, calls with any id return bInserted
// false. The map handle is not checked here, so callers check it first.
void CGMap::EnsureVehicle(int nId, LPCWSTR pszName, bool& bInserted)
{
    bInserted = false;
    if (m_nVehicle != -1) return;
    m_nVehicle = nId;
    MAP_InsertVehicle(m_nMap, nId);
    MAP_SetVehicleName(m_nMap, nId, pszName != nullptr ? pszName : L"");
    bInserted = true;
}

void CGMap::UpdateVehicle(int nId, LPCWSTR pszName, LPCWSTR pszLongitude, LPCWSTR pszLatitude, LPCWSTR pszSpeed,
                          int nSector, const _tagGpsInfo& gps, const _tagIOInfo& io, const SYSTEMTIME& time,
                          LPCWSTR pszSecond)
{
    if (m_nMap == 0) return;
    bool inserted = false;
    EnsureVehicle(nId, pszName, inserted);
    // Track points are added only after InsertTrack has succeeded.
    if (m_nTrack != -1) {
        MAP_TKPushPoint(m_nTrack, pszLongitude, pszLatitude);
        MAP_TKDrawPoint(m_nTrack);
    }
    const CString balloon = FormatMapBalloon(gps, io, time, pszSecond, pszSpeed);
    MAP_UpdateVehicle(m_nMap, nId, pszLongitude, pszLatitude, nSector, 0, pszSpeed != nullptr ? pszSpeed : L"", L"",
                      balloon);
    // The vehicle is selected only on the update that inserted it.
    if (inserted) MAP_SelectVehicle(m_nMap, m_nVehicle);
}

void CGMap::UpdateVehicleInfo(int nId, LPCWSTR pszName, LPCWSTR pszLongitude, LPCWSTR pszLatitude, LPCWSTR pszFirst,
                              LPCWSTR pszSecond, int nSector)
{
    if (m_nMap == 0) return;
    bool inserted = false;
    EnsureVehicle(nId, pszName, inserted);
    CString lineTime, lineFirst;
    // Each balloon line appears only when its text is non-empty, and both label and value are
    // escaped.
    if (pszSecond != nullptr && pszSecond[0] != 0) {
        lineTime.Format(L"<span class='b'>%s:</span>%s<br/>", BalloonEscape(LangString(10153)).GetString(),
                        BalloonEscape(pszSecond).GetString());
    }
    if (pszFirst != nullptr && pszFirst[0] != 0) {
        lineFirst.Format(L"<span class='b'>%s:</span>%s<br/>", BalloonEscape(LangString(11181)).GetString(),
                         BalloonEscape(pszFirst).GetString());
    }
    CString balloon;
    // The third %s adds an empty string, so the balloon is just the two lines.
    balloon.Format(L"%s%s%s", lineTime.GetString(), lineFirst.GetString(), L"");
    MAP_UpdateVehicle(m_nMap, nId, pszLongitude, pszLatitude, nSector, 0, pszFirst != nullptr ? pszFirst : L"",
                      pszSecond != nullptr ? pszSecond : L"", balloon);
    if (inserted) MAP_SelectVehicle(m_nMap, m_nVehicle);
}

// MAP_InitLangague is the library's own spelling of the call.
void CGMap::InitLanguage(LPCWSTR pszLanguage) { MAP_InitLangague(pszLanguage); }

// Returns the library's code unchanged, where 0 means the output points were written, as
// FormatGpsPosition relies on.
int CGMap::FixGps(double dLon, double dLat, double* pX, double* pY) { return MAP_FixGps(dLon, dLat, pX, pY); }

int CGMap::ConvertGps(int nFrom, double dLon, double dLat, int nTo, double* pX, double* pY)
{
    return MAP_ConvertGps(nFrom, dLon, dLat, nTo, pX, pY);
}
