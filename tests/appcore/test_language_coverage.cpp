// Every text id the program asks for exists in every language file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "AppcoreTestSupport.h"
#include "win/profile.h"
#include "win/text.h"

#ifndef KORVANE_SOURCE_DIR
#error "KORVANE_SOURCE_DIR must name the source tree"
#endif

namespace {

// Ids passed as a number to the calls that fetch a language text.
std::set<int> IdsUsedIn(const std::string& source)
{
    // Group 1 catches GetString or LangString with only a number inside the parentheses; group 2
    // catches LookupString with a number followed by a comma. The \b keeps names that end a longer
    // identifier, such as "MyGetString", out of the match.
    static const std::regex kCall(R"((?:\bGetString|\bLangString)\s*\(\s*(\d+)\s*\)|\bLookupString\s*\(\s*(\d+)\s*,)");
    std::set<int> ids;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), kCall); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // Exactly one of the two groups takes part in any match, so whichever one matched holds
        // the number.
        ids.insert(std::stoi(m[1].matched ? m[1].str() : m[2].str()));
    }
    return ids;
}

std::set<int> IdsUsedInTree(const std::vector<std::string>& roots)
{
    std::set<int> ids;
    for (const std::string& root : roots) {
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".hpp") continue;
            for (int id : IdsUsedIn(ReadFile(entry.path().string()))) ids.insert(id);
        }
    }
    return ids;
}

// The ids of the set that the language file has no non-empty text for.
std::set<int> MissingIds(const std::set<int>& ids, const std::string& languageFile)
{
    std::set<int> missing;
    std::wstring path = winbase::Utf8ToWide(languageFile);
    for (int id : ids) {
        wchar_t key[16];
        // The id is printed as a plain decimal, the form the file keys take.
        swprintf(key, 16, L"%d", id);
        wchar_t buffer[259] = {};
        // With an empty default, a return of 0 means either a missing key or an empty value; both
        // count as missing.
        if (GetPrivateProfileStringW(L"STRING", key, L"", buffer, 259, path.c_str()) == 0) missing.insert(id);
    }
    return missing;
}

std::string Describe(const std::set<int>& ids)
{
    std::string s;
    // Sets iterate in ascending order, so two equal sets always give the same string.
    for (int id : ids) s += std::to_string(id) + " ";
    return s;
}

const std::string kSource = KORVANE_SOURCE_DIR;
const char* const kLanguages[] = {"chinese", "english"};

}  // namespace

TEST(LanguageCoverage, ScannerFindsTheCallsThatFetchTexts)
{
    std::set<int> ids = IdsUsedIn("a = LangString(10005); CLanguage::GetInstance()->GetString( 10606 );\n"
                                  "lang.LookupString(40000, text); s.GetString(); GetStringExtent(dc, s);\n"
                                  "LangString(40000 + bit);");
    // "GetString( 10606 )" matches because \s* allows blanks inside the parentheses.
    // "LangString(40000 + bit)" does not, since the number must be followed by ")".
    EXPECT_EQ(ids, (std::set<int>{10005, 10606, 40000}));
}

TEST(LanguageCoverage, CheckReportsAnIdTheFileLacks)
{
    ScratchFolder dir;
    WriteFile(dir / "partial", "[STRING]\n10001=OK\n10003=\n");
    // 10003 has an empty value and 10005 has no key, so both are reported.
    EXPECT_EQ(MissingIds({10001, 10003, 10005}, dir / "partial"), (std::set<int>{10003, 10005}));
}

TEST(LanguageCoverage, EveryUsedIdExistsInBothLanguages)
{
    std::set<int> used = IdsUsedInTree({kSource + "/app", kSource + "/uikit"});
    // The texts this code builds from a base id: the alarm names and the association offer.
    for (int id : {40000, 40001, 10001, 10003, 10005, 10606, 10701, 10702, 10703}) used.insert(id);
    for (const char* language : kLanguages) {
        std::string file = kSource + "/res/language/" + language;
        ASSERT_TRUE(FileExists(file)) << file;
        EXPECT_TRUE(winbase::IsValidUtf8(ReadFile(file))) << file << " is not UTF-8";
        std::set<int> missing = MissingIds(used, file);
        EXPECT_TRUE(missing.empty()) << language << " lacks: " << Describe(missing);
    }
}

TEST(LanguageCoverage, BothLanguagesNameTheSameTexts)
{
    std::set<int> ids[2];
    for (int i = 0; i < 2; ++i) {
        std::string text = ReadFile(kSource + "/res/language/" + kLanguages[i]);
        // A key is a run of digits directly followed by "=", at the start of the text or right
        // after a newline, so section headers and comment lines are not counted.
        static const std::regex kKey(R"((?:^|\n)(\d+)=)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kKey); it != std::sregex_iterator(); ++it) {
            ids[i].insert(std::stoi((*it)[1].str()));
        }
    }
    EXPECT_FALSE(ids[0].empty());
    // The sets are compared as strings, so a failure prints both lists of ids.
    EXPECT_EQ(Describe(ids[0]), Describe(ids[1]));
}
