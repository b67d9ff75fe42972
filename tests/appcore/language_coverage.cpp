// Every text id the program asks for exists in every language file.
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <sstream>
#include <set>

#include "AppcoreTestSupport.h"
#include "StatusFields.h"
#include "win/profile.h"
#include "win/text.h"

#ifndef KORVANE_SOURCE_DIR
#error "KORVANE_SOURCE_DIR must name the source tree"
#endif

namespace {

// Ids passed as a number to the calls that fetch a language text: GetString(n), LangString(n) and
// LookupString(n, ...). A hand-written scanner, so that the check does not depend on <regex>.
std::set<int> IdsUsedIn(const std::string& source)
{
    // Each call name is paired with the character that must follow the number. LookupString takes
    // the id as the first of several arguments, so a comma follows it rather than a closing
    // parenthesis.
    struct Call {
        const char* name;
        char after;  // what must follow the number
    };
    static const Call kCalls[] = {{"GetString", ')'}, {"LangString", ')'}, {"LookupString", ','}};
    auto isIdent = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto skipBlanks = [&](size_t i) {
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i])))
            ++i;
        return i;
    };
    std::set<int> ids;
    for (const Call& call : kCalls) {
        const std::string name = call.name;
        // The search resumes one character past each hit, so every occurrence of the name is
        // visited once.
        for (size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1)) {
            // A name preceded by a letter, digit or underscore is part of a longer identifier and
            // is skipped. The "->" in "GetInstance()->GetString(" still lets the name through.
            if (at > 0 && isIdent(source[at - 1])) continue;
            size_t i = skipBlanks(at + name.size());
            // The name must be followed, after any blanks, by "(". This rejects
            // "GetStringExtent(dc, s)", where "E" follows.
            if (i >= source.size() || source[i] != '(') continue;
            i = skipBlanks(i + 1);
            size_t digits = i;
            while (i < source.size() && std::isdigit(static_cast<unsigned char>(source[i])))
                ++i;
            // A call with no leading digits, such as "s.GetString()", is skipped.
            if (i == digits) continue;
            size_t end = skipBlanks(i);
            // The number must be followed directly by the required character. "LangString(40000 +
            // bit)" is therefore skipped because "+" follows, so ids built from a base are never
            // collected and have to be added by hand.
            if (end < source.size() && source[end] == call.after)
                ids.insert(std::stoi(source.substr(digits, i - digits)));
        }
    }
    return ids;
}

std::set<int> IdsUsedInTree(const std::vector<std::string>& roots)
{
    std::set<int> ids;
    for (const std::string& root : roots) {
        // A root folder that does not exist is skipped without failing the test.
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".hpp") continue;
            for (int id : IdsUsedIn(ReadFile(entry.path().string())))
                ids.insert(id);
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
        // With an empty default, a return of 0 means either a missing key or an empty value, so
        // "10003=" counts as missing just like an absent key.
        if (GetPrivateProfileStringW(L"STRING", key, L"", buffer, 259, path.c_str()) == 0) missing.insert(id);
    }
    return missing;
}

std::string Describe(const std::set<int>& ids)
{
    // Sets iterate in ascending order, so two equal sets always produce the same string, with a
    // trailing space after each id.
    std::string s;
    for (int id : ids)
        s += std::to_string(id) + " ";
    return s;
}

// The #error above guarantees the build defines this root of the source tree.
const std::string kSource = KORVANE_SOURCE_DIR;
const char* const kLanguages[] = {"chinese", "english"};

}  // namespace

TEST(LanguageCoverage, ScannerFindsTheCallsThatFetchTexts)
{
    std::set<int> ids = IdsUsedIn("a = LangString(10005); CLanguage::GetInstance()->GetString( 10606 );\n"
                                  "lang.LookupString(40000, text); s.GetString(); GetStringExtent(dc, s);\n"
                                  "LangString(40000 + bit);");
    // Blanks inside the parentheses are allowed, so 10606 is found. 40000 comes from LookupString;
    // its appearance in "40000 + bit" is not taken, and the set would merge it anyway. The
    // remaining calls give nothing.
    EXPECT_EQ(ids, (std::set<int>{10005, 10606, 40000}));
}

TEST(LanguageCoverage, CheckReportsAnIdTheFileLacks)
{
    ScratchFolder dir;
    WriteFile(dir / "partial", "[STRING]\n10001=OK\n10003=\n");
    // 10003 has an empty value and 10005 has no key, so both are reported; 10001 has text and is
    // not.
    EXPECT_EQ(MissingIds({10001, 10003, 10005}, dir / "partial"), (std::set<int>{10003, 10005}));
}

TEST(LanguageCoverage, EveryUsedIdExistsInBothLanguages)
{
    // Only the app and uikit folders are scanned.
    std::set<int> used = IdsUsedInTree({kSource + "/app", kSource + "/uikit"});
    // The texts this code builds from a base id: the association offer, and the alarm names, one
    // for each of the 32 bits of an alarm mask.
    for (int id : {10001, 10003, 10005, 10606, 10701, 10702, 10703})
        used.insert(id);
    // This adds the 32 ids 40000 to 40031, one for each bit.
    for (int bit = 0; bit < 32; ++bit)
        used.insert(40000 + bit);
    // The status fields name their texts in a table.
    for (const StatusField& field : kStatusFields) {
        // A textId of 0 marks a field that has no text.
        if (field.textId != 0) used.insert(field.textId);
    }
    for (const char* language : kLanguages) {
        std::string file = kSource + "/res/language/" + language;
        // ASSERT ends the test here, since a missing file would make every following check fail.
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
        std::istringstream lines(ReadFile(kSource + "/res/language/" + kLanguages[i]));
        std::string line;
        while (std::getline(lines, line)) {
            size_t eq = line.find('=');
            // Lines with no "=" or with an empty key, such as "[STRING]", are skipped.
            if (eq == std::string::npos || eq == 0) continue;
            std::string key = line.substr(0, eq);
            // Only all-digit keys are counted. stoi reads a key such as "010006" as 10006.
            if (key.find_first_not_of("0123456789") == std::string::npos) ids[i].insert(std::stoi(key));
        }
    }
    EXPECT_FALSE(ids[0].empty());
    // The sets are compared as strings, so a failure prints both lists of ids.
    EXPECT_EQ(Describe(ids[0]), Describe(ids[1]));
}
