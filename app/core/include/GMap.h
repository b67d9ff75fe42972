#pragma once
// One map of the map library in a host window: centre, one vehicle marker with balloon, a driven
// track. Destroying the wrapper makes no library call: FreeMap ends the map.

#include <corda.h>
#include <win/afxwin.h>

#include "RecRecords.h"

class CGMap {
public:
    CGMap() = default;
    virtual ~CGMap() = default;
    CGMap(const CGMap&) = delete;
    CGMap& operator=(const CGMap&) = delete;

    BOOL Init(int nMapType, HWND hParent, LPCWSTR pszLongitude, LPCWSTR pszLatitude, int nZoom);
    BOOL IsLoadComplete();
    int ShowToolbar();
    void SetMapMarkerCB(MAP_MARKER_CALLBACK pfn);
    void SetCenter(LPCWSTR pszLongitude, LPCWSTR pszLatitude);
    void MoveWnd();
    void FreeMap();
    void InsertTrack();
    void DeleteTrack();
    void DeleteVehicle(int nId);
    void UpdateVehicle(int nId, LPCWSTR pszName, LPCWSTR pszLongitude, LPCWSTR pszLatitude, LPCWSTR pszSpeed,
                       int nSector, const _tagGpsInfo& gps, const _tagIOInfo& io, const SYSTEMTIME& time,
                       LPCWSTR pszSecond);
    void UpdateVehicleInfo(int nId, LPCWSTR pszName, LPCWSTR pszLongitude, LPCWSTR pszLatitude, LPCWSTR pszFirst,
                           LPCWSTR pszSecond, int nSector);
    static void InitLanguage(LPCWSTR pszLanguage);
    static int FixGps(double dLon, double dLat, double* pX, double* pY);
    static int ConvertGps(int nFrom, double dLon, double dLat, int nTo, double* pX, double* pY);
    // The map-type codes of MapType.ini joined by "," ("0,1,3" when none is configured).
    static CString MapTypeList();

    int GetMapHandle() const { return m_nMap; }
    int GetTrackId() const { return m_nTrack; }
    int GetVehicleId() const { return m_nVehicle; }

private:
    void EnsureVehicle(int nId, LPCWSTR pszName, bool& bInserted);

    int m_nMap = 0;
    int m_nTrack = -1;
    int m_nVehicle = -1;
};
