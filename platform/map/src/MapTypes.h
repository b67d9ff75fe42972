// The map types a map can show: the codes of MapType.ini (VALUE) and the Marble themes behind them.
#pragma once

#include <string>
#include <vector>

#include "Datum.h"

namespace corda {

enum class Language { English, Chinese };

struct MapTypeInfo {
    int code;
    const char* themeId;  // Marble theme id
    bool online;          // needs tiles from the network
    Datum datum;          // datum of the positions the program passes for this type
    const wchar_t* captionEn;
    const wchar_t* captionZh;
};

// nullptr for an unknown code.
const MapTypeInfo* FindMapType(int code);
const std::vector<MapTypeInfo>& AllMapTypes();

// "0,1,3" -> {0, 1, 3}: known codes in their order, each once; blanks and unknown codes skipped.
std::vector<int> ParseTypeList(const std::wstring& list);

Language LanguageFromName(const std::wstring& name);
const wchar_t* Caption(const MapTypeInfo& type, Language language);
const wchar_t* NoTilesText(Language language);
const wchar_t* ZoomInText(Language language);
const wchar_t* ZoomOutText(Language language);

}  // namespace corda
