/*
 * Tests the map type catalogue: ParseTypeList, which turns a comma-separated list into known type
 * codes; AllMapTypes and FindMapType, which give each type its code, Marble theme id and online
 * flag; and LanguageFromName with Caption, which choose a language and a type's caption in it.
 */
#include <QString>

#include <marble/MarbleDirs.h>

#include <gtest/gtest.h>

#include "MapTypes.h"

using corda::Language;

namespace {

TEST(MapTypes, TypeListKeepsKnownCodesInOrderOnce)
{
    struct Case {
        const wchar_t* list;
        std::vector<int> codes;
    };
    // Spaces are trimmed and order is kept; a repeated 0, the unknown 99, the word x, -1 and an
    // empty entry are skipped; a number too large for an int yields nothing.
    const Case cases[] = {
        {L"0,1,3", {0, 1, 3}},   {L" 3 , 0 ", {3, 0}}, {L"0,0,99,x,-1,,2", {0, 2}}, {L"4", {4}}, {L"", {}},
        {L"99999999999999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(corda::ParseTypeList(c.list), c.codes);
}

TEST(MapTypes, OfflineThemesAndOnlineTilesExist)
{
    // Every offline theme must ship with the installed map data, or the map would be empty offline.
    int offline = 0;
    for (const auto& t : corda::AllMapTypes()) {
        const QString theme = Marble::MarbleDirs::path(QStringLiteral("maps/") + QString::fromLatin1(t.themeId));
        // MarbleDirs::path returns an empty string when the theme cannot be found among the
        // installed map data.
        EXPECT_FALSE(theme.isEmpty()) << t.themeId;
        if (!t.online) ++offline;
    }
    // At least four offline types are expected, code 4 is the online one, and 5 and -1 are
    // unknown.
    EXPECT_GE(offline, 4);
    ASSERT_NE(corda::FindMapType(4), nullptr);
    EXPECT_TRUE(corda::FindMapType(4)->online);
    EXPECT_EQ(corda::FindMapType(5), nullptr);
    EXPECT_EQ(corda::FindMapType(-1), nullptr);
}

TEST(MapTypes, LanguageNames)
{
    EXPECT_EQ(corda::LanguageFromName(L"chinese"), Language::Chinese);
    // A file name with an extension and a locale code are also recognised, and an empty name falls
    // back to English.
    EXPECT_EQ(corda::LanguageFromName(L"Chinese.ini"), Language::Chinese);
    EXPECT_EQ(corda::LanguageFromName(L"zh_CN"), Language::Chinese);
    EXPECT_EQ(corda::LanguageFromName(L"english"), Language::English);
    EXPECT_EQ(corda::LanguageFromName(L""), Language::English);
    // The two languages must give different captions for the same type.
    EXPECT_STRNE(corda::Caption(*corda::FindMapType(0), Language::Chinese),
                 corda::Caption(*corda::FindMapType(0), Language::English));
}

}  // namespace
