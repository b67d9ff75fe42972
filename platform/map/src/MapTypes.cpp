/*
 * Holds the fixed table of map types and the lookups built on it: finding a type by code, turning
 * a comma-separated list of codes into known codes, and choosing English or Chinese captions and
 * messages. Every lookup walks the one static table, so the pointers it returns stay valid for the
 * whole run.
 */
#include "MapTypes.h"

#include <algorithm>
#include <cwctype>

namespace corda {
namespace {

// Every offline theme here ships with marble-data and draws without a network. Code 3 is the map type
// for which the program converts positions to the second offset datum, so its positions are turned
// back before they are drawn on the WGS-84 imagery.
const std::vector<MapTypeInfo> kTypes = {
    {0, "earth/plain/plain.dgml", false, Datum::Wgs84, L"Plain map", L"普通地图"},
    {1, "earth/political/political.dgml", false, Datum::Wgs84, L"Political map", L"政区地图"},
    {2, "earth/srtm/srtm.dgml", false, Datum::Wgs84, L"Relief map", L"地形图"},
    {3, "earth/bluemarble/bluemarble.dgml", false, Datum::Bd09, L"Satellite", L"卫星图"},
    {4, "earth/openstreetmap/openstreetmap.dgml", true, Datum::Wgs84, L"OpenStreetMap", L"在线地图"},
};

}  // namespace

const std::vector<MapTypeInfo>& AllMapTypes() { return kTypes; }

const MapTypeInfo* FindMapType(int code)
{
    // A linear search in which the first entry with the code wins.
    for (const auto& t : kTypes) {
        if (t.code == code) return &t;
    }
    return nullptr;
}

std::vector<int> ParseTypeList(const std::wstring& list)
{
    std::vector<int> codes;
    size_t pos = 0;
    // The `<=` reads the item after the last comma, too. For example, "1, 9,1" gives "1" (kept), "
    // 9" (trimmed to "9", unknown, skipped) and "1" (a duplicate), so the result is {1}.
    while (pos <= list.size()) {
        size_t comma = list.find(L',', pos);
        if (comma == std::wstring::npos) comma = list.size();
        std::wstring item = list.substr(pos, comma - pos);
        const size_t first = item.find_first_not_of(L" \t");
        const size_t last = item.find_last_not_of(L" \t");
        if (first != std::wstring::npos) {
            item = item.substr(first, last - first + 1);
            // At most six digits keeps the value within int range, so std::stoi cannot throw.
            bool digits = !item.empty() && item.size() <= 6;
            for (wchar_t c : item)
                digits = digits && c >= L'0' && c <= L'9';
            if (digits) {
                const int code = std::stoi(item);
                if (FindMapType(code) && std::find(codes.begin(), codes.end(), code) == codes.end())
                    codes.push_back(code);
            }
        }
        // After the last item the comma index equals size(), so pos becomes size() + 1 and the
        // loop ends.
        pos = comma + 1;
    }
    return codes;
}

Language LanguageFromName(const std::wstring& name)
{
    std::wstring lower;
    for (wchar_t c : name)
        lower += static_cast<wchar_t>(std::towlower(c));
    // rfind with a start of 0 only tests whether the name begins with "zh". Any other name,
    // including an empty one, gives English.
    if (lower.find(L"chinese") != std::wstring::npos || lower.rfind(L"zh", 0) == 0 ||
        lower.find(L"中文") != std::wstring::npos)
        return Language::Chinese;
    return Language::English;
}

const wchar_t* Caption(const MapTypeInfo& type, Language language)
{
    return language == Language::Chinese ? type.captionZh : type.captionEn;
}

const wchar_t* NoTilesText(Language language)
{
    return language == Language::Chinese ? L"无地图图块：网络不可用" : L"No map tiles: the network is not available";
}

const wchar_t* ZoomInText(Language language) { return language == Language::Chinese ? L"放大" : L"Zoom in"; }

const wchar_t* ZoomOutText(Language language) { return language == Language::Chinese ? L"缩小" : L"Zoom out"; }

}  // namespace corda
