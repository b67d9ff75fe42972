// Texts of GPS fixes and input states: speeds in the chosen unit, map positions, the heading sector
// of the vehicle icon, status-line names and the map balloon. No state; the settings and the language
// table are read at each call. Numbers never follow the locale.
#pragma once

#include "RecRecords.h"
#include "win/cstring.h"
#include "win/types.h"

// Heading in whole degrees to the sector 0..7 of the vehicle icons.
int DirectionSector(int degrees);
// A speed in hundredths of its unit (1 km/h, 2 mph, 3 knots) in hundredths of km/h.
long double SpeedToKmh(long double speed, int unit);
// Hundredths of km/h in hundredths of the unit of the settings.
long double ConvertSpeedFromKmh(long double speed);
// "%.1lf" of the speed in the settings' unit followed by " mp/h", " kn" or " km/h".
CString FormatSpeed(int speed, int unit);
// The fix's speed in hundredths of km/h, whole (32-bit: 400 mph is 64 360).
int FixSpeedKmh(const _tagGpsInfo& fix);
// FALSE (texts untouched) for an invalid fix; otherwise "%.07f" texts, converted for the map type.
BOOL FormatGpsPosition(const _tagGpsInfo& fix, CString& lon, CString& lat);
// Name of a status line or event type.
CString GetIoName(int id, const wchar_t* name);
CString GetIoNameA(int id, const char* name);
// list1: the state texts of the input block, comma-separated; list2 stays empty.
void FormatStatusTexts(const _tagGpsInfo* fix, const _tagIOInfo& io, CString& list1, CString& list2);
// The vehicle balloon. Every inserted text is escaped; only the program's own bold caption, line
// breaks and the closing &nbsp; are markup.
CString FormatMapBalloon(const _tagGpsInfo& fix, const _tagIOInfo& io, const SYSTEMTIME& time, const wchar_t* second,
                         const wchar_t* speed);
// Text made safe to insert into a balloon.
CString BalloonEscape(const wchar_t* text);
