// GPS and status texts of the map balloon, the curves and the print page.

#include "GpsText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>

#include <corda.h>

#include "CommonFunc.h"
#include "Language.h"
#include "Setting.h"
#include "win/text.h"

namespace {

// Kilometres per mile and per nautical mile: multiplying by one converts to km/h, and dividing
// converts back.
constexpr long double kMph = 1.609L;
constexpr long double kKnot = 1.852L;

// Builds a bold label: the escaped language text followed by a colon, inside a span with class b.
CString Caption(int id) { return CString(L"<span class ='b'>") + BalloonEscape(LangString(id)) + L":</span>"; }

// Fixed-point text with '.' whatever the locale (the map and the files read it back).
CString Fixed(double value, int decimals)
{
    char buf[64] = {};
    // to_chars writes no terminator. One byte is kept back so the nul can always go at res.ptr.
    // Example: 12.3456 with 7 decimals gives "12.3456000".
    const auto res = std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::fixed, decimals);
    *res.ptr = 0;
    return CString(winbase::Utf8ToWide(buf));
}

void AppendListItem(CString& list, const CString& text)
{
    // Items are joined by a bare comma, with no space.
    if (!list.IsEmpty()) list += L",";
    list += text;
}

}  // namespace

CString BalloonEscape(const wchar_t* text)
{
    // A null text yields an empty string rather than escaping anything.
    if (text == nullptr) return CString();
    CString out(winbase::Utf8ToWide(winbase::XmlEscape(winbase::WideToUtf8(text))));
    // The map's balloon knows the numeric form of the apostrophe only.
    out.Replace(L"&apos;", L"&#39;");
    return out;
}

int DirectionSector(int degrees) { return ((degrees + 22) / 45) & 7; }

// Unit 2 is scaled by kMph, unit 3 by kKnot, and any other unit is taken as km/h already.
long double SpeedToKmh(long double speed, int unit)
{
    if (unit == 2) return speed * kMph;
    if (unit == 3) return speed * kKnot;
    return speed;
}

long double ConvertSpeedFromKmh(long double speed)
{
    const int unit = CSetting::GetInstance()->GetSpeedUnit();
    if (unit == 2) return speed / kMph;
    if (unit == 3) return speed / kKnot;
    return speed;
}

// The speed is in hundredths. Example: 5000 in a unit other than 2 or 3, with the setting at 2,
// gives 5000 / 1.609 = 3107.5, then / 100 = 31.075, printed as "31.1 mp/h".
CString FormatSpeed(int speed, int unit)
{
    const long double v = ConvertSpeedFromKmh(SpeedToKmh(speed, unit));
    const int setting = CSetting::GetInstance()->GetSpeedUnit();
    CString text = Fixed(static_cast<double>(v / 100), 1);
    text += setting == 2 ? L" mp/h" : (setting == 3 ? L" kn" : L" km/h");
    return text;
}

// The result is in km/h at the same scale as wSpeed, truncated toward zero.
int FixSpeedKmh(const _tagGpsInfo& fix) { return static_cast<int>(SpeedToKmh(fix.wSpeed, fix.nSpeedUnit)); }

// An invalid fix returns FALSE and leaves lon and lat untouched. Map type 3 converts the point
// from system 0 to system 2. Type 0 with m_nFixGps set applies MAP_FixGps. A nonzero result from
// either call keeps the raw coordinates.
BOOL FormatGpsPosition(const _tagGpsInfo& fix, CString& lon, CString& lat)
{
    if (fix.bValid == 0) return FALSE;
    double x = fix.dLongitude;
    double y = fix.dLatitude;
    CSetting* s = CSetting::GetInstance();
    const int type = s->m_nMapType;
    if (type == 3) {
        double cx = x, cy = y;
        if (MAP_ConvertGps(0, x, y, 2, &cx, &cy) == 0) x = cx, y = cy;
    } else if (type == 0 && s->m_nFixGps != 0) {
        double cx = x, cy = y;
        if (MAP_FixGps(x, y, &cx, &cy) == 0) x = cx, y = cy;
    }
    lon = Fixed(x, 7);
    lat = Fixed(y, 7);
    return TRUE;
}

CString GetIoName(int id, const wchar_t* name)
{
    // Ids 1001..1008 are inputs 1..8. Example: id 1003 with no name gives "I/O_3" followed by text
    // 10160.
    if (id >= 1001 && id <= 1008) {
        CString prefix;
        if (name != nullptr && name[0] != 0) {
            prefix = name;
        } else {
            prefix.Format(L"I/O_%d", id - 1000);
        }
        return prefix + LangString(10160);
    }
    switch (id) {
    case 1017:
        return LangString(10024);
    case 1018:
        return LangString(10025);
    case 1019:
        return LangString(10026);
    case 1020:
        return LangString(10038);
    // Any other id gets text 10160 alone.
    default:
        return LangString(10160);
    }
}

CString GetIoNameA(int id, const char* name)
{
    // The buffer is zeroed and at most 259 characters are copied, so it always stays terminated.
    // Longer names are cut.
    wchar_t buffer[260] = {};
    if (name != nullptr && name[0] != 0) {
        const std::wstring w = winbase::DecodeRecordingText(name, std::strlen(name));
        wcsncpy(buffer, w.c_str(), 259);
    }
    return GetIoName(id, buffer);
}

// The fix pointer is not read. list2 is cleared and nothing here adds to it. byFlag0 picks text
// 62006 for 1 and 62007 for 0, and neither for any other value.
void FormatStatusTexts(const _tagGpsInfo*, const _tagIOInfo& io, CString& list1, CString& list2)
{
    list1.Empty();
    list2.Empty();
    if (io.byFlag0 == 1) AppendListItem(list1, LangString(62006));
    if (io.byFlag0 == 0) AppendListItem(list1, LangString(62007));
    if (io.byFlag1 != 0) AppendListItem(list1, LangString(63000));
    if ((io.byState & 0x01) != 0) AppendListItem(list1, LangString(63001));
    if ((io.byState & 0x02) != 0) AppendListItem(list1, LangString(63002));
}

CString FormatMapBalloon(const _tagGpsInfo& fix, const _tagIOInfo& io, const SYSTEMTIME& time, const wchar_t* second,
                         const wchar_t* speed)
{
    CString lon, lat;
    // When the fix is invalid, lon and lat stay empty and the position line shows only the comma.
    FormatGpsPosition(fix, lon, lat);
    CString list1, list2;
    FormatStatusTexts(&fix, io, list1, list2);
    CString out;
    out += Caption(10153) + BalloonEscape(FormatDateTime(time)) + L"<br/>";
    out += Caption(11112) + BalloonEscape(speed != nullptr ? speed : L"") + L"<br/>";
    out += Caption(11111) + BalloonEscape(second != nullptr ? second : L"") + L"<br/>";
    out += Caption(10037) + BalloonEscape(lon) + L"," + L" " + BalloonEscape(lat) + L"<br/>";
    // 40000 names the alarm itself; 10160 is the suffix of an input's alarm (" alarm").
    out += Caption(40000) + BalloonEscape(list2) + L"<br/>";
    out += Caption(10157) + BalloonEscape(list1) + L"<br/>";
    out += L"&nbsp;";
    return out;
}
