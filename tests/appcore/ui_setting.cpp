// The settings store: loading, integer keys, status-field set, start path, map and language keys.
#include <sys/stat.h>

#include <thread>

#include "LogFile.h"
#include "SettingFixture.h"
#include "UserFolders.h"
#include "win/files.h"
#include "win/ui/App.h"

#ifndef KORVANE_SOURCE_DIR
#error "KORVANE_SOURCE_DIR must name the source tree"
#endif

// Only 1, 2 and 3 are kept. Zero, 4, a negative, text or a missing key all load as 2.
TEST_F(SettingTest, WndNumOutsideTheLayoutsLoadsAsTwo)
{
    const std::pair<const char*, int> cases[] = {
        {"0", 2}, {"4", 2}, {"x", 2}, {"-1", 2}, {"1", 1}, {"2", 2}, {"3", 3}, {nullptr, 2},
    };
    for (const auto& [text, expected] : cases) {
        WriteUserIni(text ? std::string("[VIDEO]\nWNDNUM=") + text + "\n" : std::string("[VIDEO]\n"));
        CSetting* s = Load();
        EXPECT_EQ(s->m_nWndNum.load(), expected) << (text ? text : "absent");
        // The corrected value stays in memory only: WNDNUM=2 is in the file just when the case
        // itself wrote 2.
        EXPECT_EQ(ReadFile(userIni).find("WNDNUM=2") == std::string::npos, text == nullptr || std::string(text) != "2")
            << "the file is not rewritten";
    }
}

// An absent SPEEDUNIT, or 0, takes the value of LANG (1 gives 1, 2 gives 2). Any other value is
// kept as written, even 7, and no range check applies.
TEST_F(SettingTest, SpeedUnitFollowsTheLanguageWhenUnset)
{
    struct Case {
        const char* lang;
        const char* unit;
        int expected;
    };
    const Case cases[] = {
        {"1", nullptr, 1}, {"2", nullptr, 2}, {"1", "0", 1}, {"2", "0", 2},
        {"1", "3", 3},     {"2", "3", 3},     {"2", "1", 1}, {"1", "7", 7},
    };
    for (const Case& c : cases) {
        std::string ini = std::string("[LANGUAGE]\nLANG=") + c.lang + "\n[VIDEO]\n";
        if (c.unit) ini += std::string("SPEEDUNIT=") + c.unit + "\n";
        WriteUserIni(ini);
        EXPECT_EQ(Load()->GetSpeedUnit(), c.expected) << "LANG " << c.lang << " SPEEDUNIT " << (c.unit ? c.unit : "-");
    }
}

TEST_F(SettingTest, ShieldSetLoadsNumbersOnlyAndSavesSorted)
{
    // Empty fields, the text abc and 0 are dropped while loading, so only 2001 and 3002 remain.
    WriteUserIni("[STATUS]\nSHIELD=2001;;abc;0;3002\n");
    CSetting* s = Load();
    EXPECT_EQ(s->GetShieldSet(), (std::set<int>{2001, 3002}));
    EXPECT_TRUE(s->IsShield(2001));
    EXPECT_FALSE(s->IsShield(4001));

    // AddShield refuses 2002 and 0, so neither ever enters the set.
    s->AddShield(2002);
    EXPECT_FALSE(s->IsShield(2002));  // that field can never be hidden
    s->AddShield(0);
    EXPECT_EQ(s->GetShieldSet().count(0), 0u);

    s->RemoveShield(2001);
    s->RemoveShield(2002);
    s->RemoveShield(3002);
    // Adding in the order 3002, 2001, 2001 still saves 2001;3002: the set keeps one copy of each,
    // saved in ascending order with semicolons.
    s->AddShield(3002);
    s->AddShield(2001);
    s->AddShield(2001);
    s->SaveShield();
    EXPECT_NE(ReadFile(userIni).find("SHIELD=2001;3002"), std::string::npos);

    s->RemoveShield(2001);
    s->RemoveShield(3002);
    // Saving an empty set removes the SHIELD key from the file rather than writing it empty.
    s->SaveShield();
    EXPECT_EQ(ReadFile(userIni).find("SHIELD"), std::string::npos);
}

TEST_F(SettingTest, SplitCommandLineSeparatesQuotedTokens)
{
    struct Case {
        const wchar_t* line;
        std::vector<CString> tokens;
    };
    // Only quoted runs split the line. An unquoted line stays one token, a quoted run of blanks is
    // dropped, and an empty line gives no tokens.
    const Case cases[] = {
        {L"", {}},
        {L"\"/opt/k/korvane\"", {L"/opt/k/korvane"}},
        {L"\"/opt/k/korvane\" \"/media/disk 1/rec\"", {L"/opt/k/korvane", L"/media/disk 1/rec"}},
        {L"/opt/k/korvane /media/rec", {L"/opt/k/korvane /media/rec"}},  // without quotes one token
        {L"\"a\" \"b\" \"c\"", {L"a", L"b", L"c"}},
        {L"\"a\" \"  \"", {L"a"}},
    };
    for (const Case& c : cases) {
        std::vector<CString> out;
        SplitCommandLine(c.line, &out);
        EXPECT_EQ(out, c.tokens) << CStringToUtf8(c.line).GetString();
    }
}

TEST_F(SettingTest, StartPathQuotedByTheLayerComesBackUnchanged)
{
    // The layer quotes every argument of the program's command line; the path after the program
    // must come back character for character, whatever it holds.
    const std::wstring paths[] = {
        L"/media/disk 1/rec",
        L"/tmp/a\" b",  // a quote followed by a blank
        L"/tmp/\"quoted\" name",
        L"/tmp/ends in a quote\"",
        L"/tmp/\" \" \"",
        L"/tmp/back\\slash\\",  // a backslash is a character of a name here
        L"/tmp/back\\\" and \\\\\"",
        L"/tmp/two\"\"quotes",
        L" /tmp/blanks around ",
        L"/tmp/tab\there",
        L"/tmp/\u9304\u753b 2016-05-06",  // CJK
        L"/tmp/\u00dcbersicht \u00e9t\u00e9",
    };
    const std::wstring program = L"/opt/k\u00f6r vane/korvane";
    for (const std::wstring& path : paths) {
        // Each path goes through the same quoting as the program's own argument, and splitting
        // must undo it exactly, quotes, backslashes, tabs and edge blanks included.
        const std::wstring line = AfxQuoteCommandLineArg(program) + L" " + AfxQuoteCommandLineArg(path);
        std::vector<CString> out;
        SplitCommandLine(line.c_str(), &out);
        EXPECT_EQ(out, (std::vector<CString>{CString(program.c_str()), CString(path.c_str())}))
            << CStringToUtf8(line.c_str()).GetString();
    }

    // Such folders and files on disk become the start path.
    const std::string names[] = {"rec \" folder", "\xe9\x8c\xb2\xe7\x94\xbb \"2016\"", "clip \" 1.264"};
    for (const std::string& name : names) {
        const std::string path = dir / name;
        // The .264 name marks the one that is made as a file. The others become folders by writing
        // a file x inside them.
        const bool isFile = name.find(".264") != std::string::npos;
        WriteFile(isFile ? path : path + "/x", "data");
        // Loading with a quoted program and path must report the folder or the file as the start
        // path, and the other one as empty.
        CSetting* s = Load(AfxQuoteCommandLineArg(W(exe)) + L" " + AfxQuoteCommandLineArg(W(path)));
        EXPECT_EQ(s->GetStartFolder(), isFile ? CString() : CString(W(path).c_str())) << name;
        EXPECT_EQ(s->GetStartFile(), isFile ? CString(W(path).c_str()) : CString()) << name;
    }
}

TEST_F(SettingTest, StartPathComesFromTheCommandLine)
{
    std::string folder = dir / "rec folder";
    std::string readOnly = dir / "locked";
    std::string file = dir / "clip.264";
    WriteFile(folder + "/x", "");
    WriteFile(readOnly + "/x", "");
    ::chmod(readOnly.c_str(), 0555);
    WriteFile(file, "data");
    std::wstring q = L"\"" + W(exe) + L"\"";
    struct Case {
        std::wstring line;
        std::wstring folder;
        std::wstring file;
    };
    // An unquoted file path alone is taken as the start file, while the program alone, quoted or
    // not, gives nothing. A missing path and an empty line give neither.
    const Case cases[] = {
        {q, L"", L""},
        {W(exe), L"", L""},
        {q + L" \"" + W(folder) + L"\"", W(folder), L""},
        {q + L" \"" + W(readOnly) + L"\"", W(readOnly), L""},
        {q + L" \"" + W(file) + L"\"", L"", W(file)},
        {W(file), L"", W(file)},
        {q + L" \"" + W(dir / "missing") + L"\"", L"", L""},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        CSetting* s = Load(c.line);
        EXPECT_EQ(s->GetStartFolder(), CString(c.folder)) << CStringToUtf8(c.line.c_str()).GetString();
        EXPECT_EQ(s->GetStartFile(), CString(c.file)) << CStringToUtf8(c.line.c_str()).GetString();
    }
    ::chmod(readOnly.c_str(), 0755);
}

TEST_F(SettingTest, MapConfigFallsBackToTheProgramFolder)
{
    std::string page = dir / "page.html";
    WriteFile(page, "<html/>");
    struct Case {
        int type;
        std::string addr;
        std::wstring expected;
    };
    const std::wstring progSlash = W(prog) + L"/";
    // With an empty or missing address, type 0 gets the program's Map/google/gmap.html and other
    // types get just the program folder with a slash. An existing page is used as it stands for
    // any type.
    const Case cases[] = {
        {0, "", progSlash + L"Map/google/gmap.html"},
        {1, "", progSlash},
        {1, dir / "missing.html", progSlash},
        {0, page, W(page)},
        {3, page, W(page)},
    };
    for (const Case& c : cases) {
        WriteUserIni("[MAP]\nTYPE=" + std::to_string(c.type) + "\nADDR=" + c.addr + "\nZOOM=12\nLATITUDE=22.5\n");
        CSetting* s = Load();
        int type = -1, zoom = -1;
        CString address, lon, lat;
        s->GetMapConfig(&type, address, lon, lat, &zoom);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(address, CString(c.expected)) << c.addr;
        EXPECT_EQ(zoom, 12);
        EXPECT_EQ(lat, CString(L"22.5"));
        EXPECT_FALSE(lon.IsEmpty());  // a fixed default centre
    }
    WriteUserIni("[MAP]\n");
    int zoom = 0;
    CString address, lon, lat;
    // The type pointer may be null. ZOOM missing from the MAP section gives 16.
    Load()->GetMapConfig(nullptr, address, lon, lat, &zoom);
    EXPECT_EQ(zoom, 16);
}

namespace {
// Stands in for a combo box, so the test can see the items, the selection and how many times the
// box was emptied.
struct FakeCombo {
    std::vector<CString> items;
    int sel = -1;
    int resets = 0;
    void ResetContent()
    {
        items.clear();
        sel = -1;
        ++resets;
    }
    int AddString(const wchar_t* s)
    {
        items.emplace_back(s);
        return static_cast<int>(items.size()) - 1;
    }
    int SetCurSel(int i)
    {
        sel = i;
        return i;
    }
};
}  // namespace

TEST_F(SettingTest, LanguageComboListsTheNamesOfTheActiveLanguage)
{
    const std::string names = "[LANGUAGE]\nCOUNT=2\nNAME11=简体中文\nNAME12=英文\nNAME21=Chinese\nNAME22=English\n"
                              "FILE1=chinese\nFILE2=english\n";
    struct Case {
        std::string extra;
        std::vector<CString> items;
        int sel;
    };
    // LANG n lists NAMEn1 and NAMEn2 and selects n−1. A language with no names still gets COUNT
    // items, each the default chinese, and selects nothing.
    const Case cases[] = {
        {"LANG=1\n", {L"简体中文", L"英文"}, 0},
        {"LANG=2\n", {L"Chinese", L"English"}, 1},
        {"LANG=3\n", {L"chinese", L"chinese"}, -1},  // no names for a third language: the defaults
    };
    for (const Case& c : cases) {
        WriteUserIni(names + c.extra);
        FakeCombo combo;
        combo.items = {L"stale"};
        Load()->FillLanguageCombo(&combo);
        EXPECT_EQ(combo.items, c.items) << c.extra;
        EXPECT_EQ(combo.sel, c.sel) << c.extra;
        // The stale item proves the box is emptied exactly once before filling.
        EXPECT_EQ(combo.resets, 1);
    }
    // COUNT=0 empties the box and adds nothing.
    WriteUserIni("[LANGUAGE]\nLANG=1\nCOUNT=0\n");
    FakeCombo empty;
    empty.items = {L"stale"};
    Load()->FillLanguageCombo(&empty);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.sel, -1);
}

TEST_F(SettingTest, IsEnglishComparesTheCurrentFileNameExactly)
{
    // The FILE key of the current language must equal english exactly, case included. With no keys
    // the name defaults to chinese, which is not English.
    const std::pair<std::string, BOOL> cases[] = {
        {"LANG=2\nFILE2=english\n", TRUE},
        {"LANG=2\nFILE2=English\n", FALSE},
        {"LANG=1\nFILE1=chinese\nFILE2=english\n", FALSE},
        {"", FALSE},  // default "chinese"
    };
    for (const auto& [ini, expected] : cases) {
        WriteUserIni("[LANGUAGE]\n" + ini);
        CSetting* s = Load();
        EXPECT_EQ(s->IsEnglish(), expected) << ini;
    }
    WriteUserIni("[LANGUAGE]\nLANG=2\nFILE2=english\n");
    CSetting* s = Load();
    EXPECT_EQ(s->GetLanguageName(), CString(L"english"));
    // Language files are looked up by bare name in the language folder beside the program.
    EXPECT_EQ(s->GetLanguageFile(2), CString(W(prog) + L"/language/english"));
    EXPECT_EQ(LangString(10005), CString(L"Player"));  // the table was pointed at the language file
}

TEST_F(SettingTest, SetLangWritesOnlyAChange)
{
    WriteUserIni("[LANGUAGE]\nLANG=1\n");
    CSetting* s = Load();
    std::string before = ReadFile(userIni);
    // Setting the language already in use returns FALSE and leaves the file byte for byte
    // unchanged. A change returns TRUE and takes effect at once.
    EXPECT_FALSE(s->SetLang(1));
    EXPECT_EQ(ReadFile(userIni), before);
    EXPECT_TRUE(s->SetLang(2));
    EXPECT_EQ(s->GetLang(), 2);
}

TEST_F(SettingTest, FirstRunCopiesTheSeedAndItsValuesAreTheDefaults)
{
    // Everything read with no file at all ...
    CSetting* s = Load();
    EXPECT_FALSE(FileExists(userIni));
    // Gathers every integer the rest of the program reads, so both starts can be compared as one
    // vector.
    auto snapshot = [](CSetting* st) {
        std::vector<int> v = {st->GetLang(),
                              st->m_nMapType,
                              st->m_nFixGps,
                              st->m_nTrackGps,
                              st->m_nCarTimeout,
                              st->m_nRgb16,
                              st->m_nWatermark,
                              st->m_nIoAlarm,
                              st->m_nOsdPos,
                              st->m_nOsdTop,
                              st->m_nOsdLeft,
                              st->m_nAcc,
                              st->m_nAccOsdPos,
                              st->m_nAccOsdTop,
                              st->m_nAccOsdLeft,
                              st->m_nDriver,
                              st->m_nDriverOsdPos,
                              st->m_nDriverOsdTop,
                              st->m_nDriverOsdLeft,
                              st->m_nLicenseNum,
                              st->m_nLicenseNumOsdPos,
                              st->m_nLicenseNumOsdTop,
                              st->m_nLicenseNumOsdLeft,
                              st->m_nFilmMode,
                              st->m_nWndNum,
                              st->m_nDxva2,
                              st->GetDxva2(),
                              st->GetShowMap(),
                              st->GetShowCurve(),
                              st->GetShowBar(),
                              st->GetShowAlarmType(),
                              st->GetLoop(),
                              st->GetMinPlayRate(),
                              st->GetShowTimeChannel(),
                              st->GetIsShowParamSetting(),
                              st->GetIsShowMenuParamSetting(),
                              st->GetSpeedUnit(),
                              st->GetShowPicker(),
                              st->GetHidePicker(),
                              st->GetMulti(),
                              st->GetShowDisk(),
                              st->GetTowFrameDifTime(),
                              st->GetSavePassword(),
                              st->GetAutoChk()};
        // Check states are numbered from 1 to 12, and window offsets from side 0 to side 3.
        for (int i = 1; i <= 12; ++i)
            v.push_back(st->GetCheakStat(i));
        for (int side = 0; side < 4; ++side)
            v.push_back(CSetting::GetWndOffest(side));
        return v;
    };
    std::vector<int> defaults = snapshot(s);
    // With no file at all, video output goes under the user's Videos folder and GPS data under
    // Documents, each with a trailing slash.
    EXPECT_EQ(s->GetPath(FALSE), CString(W(home) + L"/Videos/Korvane/"));
    EXPECT_EQ(s->GetGpsPath(FALSE), CString(W(home) + L"/Documents/Korvane/"));
    EXPECT_TRUE(s->GetAppTitle().IsEmpty());

    // ... equals what the seed beside the program gives, and the seed is copied on first run.
    std::string seed = ReadFile(std::string(KORVANE_SOURCE_DIR) + "/res/Player.ini");
    ASSERT_FALSE(seed.empty());
    // A Player.ini beside the program is the seed. The first start copies it unchanged to the
    // user's settings file, and its values must match the built-in defaults.
    WriteFile(prog + "/Player.ini", seed);
    s = Load();
    ASSERT_TRUE(FileExists(userIni));
    EXPECT_EQ(ReadFile(userIni), seed);
    EXPECT_EQ(snapshot(s), defaults);
    EXPECT_EQ(s->GetPath(FALSE), CString(W(home) + L"/Videos/Korvane/"));
    std::vector<CString> names;
    int sel = -1;
    s->GetLanguageComboItems(&names, &sel);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(s->GetLanguageName(), CString(L"chinese"));

    // A later start keeps the user's file.
    s->SetWndNum(3);
    // Once the user's file exists, a changed seed is ignored: WNDNUM stays at the 3 set before.
    WriteFile(prog + "/Player.ini", "[VIDEO]\nWNDNUM=1\n");
    EXPECT_EQ(Load()->m_nWndNum.load(), 3);
}

// A folder that cannot be made falls back on the user's own folder of its kind, never on the
// program's folder, which nothing is written into.
TEST_F(SettingTest, OutputFolderThatCannotBeMadeFallsBackOnTheUsersFolder)
{
    WriteFile(dir / "plainfile", "x");
    // Both folders lie below a plain file, so neither can be made.
    WriteUserIni("[CONFIG]\nPATH=" + dir / "plainfile/out" + "\nGPSPATH=" + dir / "plainfile/gps" + "\n");
    CSetting* s = Load();
    // Without TRUE the configured path comes back as it stands, even though it cannot exist.
    EXPECT_EQ(s->GetPath(FALSE), CString(W(dir / "plainfile/out")));
    // With TRUE a folder that cannot be made gives the user's Videos/Korvane/, which is then made.
    // GPS data falls back on Documents/Korvane/ in the same way.
    EXPECT_EQ(s->GetPath(TRUE), CString(W(home) + L"/Videos/Korvane/"));
    EXPECT_TRUE(FileExists(home + "/Videos/Korvane"));
    EXPECT_EQ(s->GetGpsPath(TRUE), CString(W(home) + L"/Documents/Korvane/"));
    EXPECT_TRUE(FileExists(home + "/Documents/Korvane"));
    WriteUserIni("[CONFIG]\nGPSPATH=" + dir / "gps/deep" + "\n");
    s = Load();
    // A path several levels deep that does not yet exist is made whole and returned as it stands.
    EXPECT_EQ(s->GetGpsPath(TRUE), CString(W(dir / "gps/deep")));
    EXPECT_TRUE(FileExists(dir / "gps/deep"));
    EXPECT_FALSE(FileExists(prog + "/Output"));
    EXPECT_FALSE(FileExists(prog + "/GPSDATA"));
    s->SetPath(L"/x/");
    // A null path removes the PATH key from the file rather than writing an empty value.
    s->SetPath(nullptr);
    EXPECT_TRUE(s->GetPath(FALSE).IsEmpty());
    // With PATH gone, the first PATH= found is the one inside GPSPATH=, three characters after its
    // start.
    EXPECT_EQ(ReadFile(userIni).find("PATH="), ReadFile(userIni).find("GPSPATH=") + 3);  // only GPSPATH is left
}

// The user's folders as the desktop names them in the user-dirs file: "$HOME/..." or an absolute
// path in quotes, the last line of a key counting; anything else, or no file, gives ~/Videos,
// ~/Pictures and ~/Documents. The program's folders are "Korvane/" below them.
TEST_F(SettingTest, DefaultOutputFoldersAreTheUsersOwn)
{
    struct Case {
        const char* what;
        const char* file;  // nullptr: no user-dirs file
        std::string videos, pictures, documents;
    };
    const Case cases[] = {
        {"no file", nullptr, home + "/Videos", home + "/Pictures", home + "/Documents"},
        {"named folders",
         "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_PICTURES_DIR=\"/srv/pics/\"\n"
         "  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         home + "/Filme", "/srv/pics", home + "/Dokumente"},
        {"home itself, a later line, a comment",
         "XDG_VIDEOS_DIR=\"$HOME/\"\nXDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n"
         "#XDG_DOCUMENTS_DIR=\"/nope\"\n",
         home, home + "/b", home + "/Documents"},
        {"relative, unquoted and $HOMEX are not folders",
         "XDG_VIDEOS_DIR=\"Videos2\"\nXDG_PICTURES_DIR=/srv/pics\nXDG_DOCUMENTS_DIR=\"$HOMEX/d\"\n", home + "/Videos",
         home + "/Pictures", home + "/Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no user-dirs file, so no case sees the folders of the one before.
        std::filesystem::remove(config + "/user-dirs.dirs");
        if (c.file != nullptr) WriteFile(config + "/user-dirs.dirs", c.file);
        EXPECT_EQ(UserFolder("VIDEOS"), c.videos);
        EXPECT_EQ(UserFolder("PICTURES"), c.pictures);
        EXPECT_EQ(UserFolder("DOCUMENTS"), c.documents);
        // Each output folder is the user folder of its kind with Korvane/ added.
        EXPECT_EQ(DefaultOutputFolder("PICTURES"), CString(W(c.pictures + "/Korvane/")));
        CSetting* s = Load();
        EXPECT_EQ(s->GetPath(FALSE), CString(W(c.videos + "/Korvane/")));
        EXPECT_EQ(s->GetGpsPath(FALSE), CString(W(c.documents + "/Korvane/")));
    }
}

// A user-dirs file too large to be one is not read, and a pipe in its place is not waited on: the
// folders are then the defaults.
TEST_F(SettingTest, AUserDirsFileTooLargeOrAPipeIsNotRead)
{
    const std::string file = config + "/user-dirs.dirs";
    // A valid first line does not help: the file passes the whole-file size limit, so nothing in
    // it is read and the defaults apply.
    WriteFile(file, "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n#" + std::string(winbase::kMaxWholeFileBytes, ' ') + "\n");
    EXPECT_EQ(UserFolder("VIDEOS"), home + "/Videos");
    std::filesystem::remove(file);
    // A named pipe in the file's place must not block the read, and the defaults still apply.
    ASSERT_EQ(0, mkfifo(file.c_str(), 0600));
    EXPECT_EQ(UserFolder("VIDEOS"), home + "/Videos");
}

TEST_F(SettingTest, SettersWriteThroughAndUpdateMembers)
{
    CSetting* s = Load();
    s->SetOsd(11, 22, 3);
    // Map type 4 and the track flag 1 both survive a reload.
    s->SetMapType(4, 1, 0);
    s->SetCheakStat(7, 0);
    s->SetLastFolder(L"/media/disk");
    CSetting::SetMulti(1);
    EXPECT_EQ(s->m_nOsdLeft.load(), 11);
    EXPECT_EQ(s->m_nMapType.load(), 4);
    CSetting* again = Load();
    EXPECT_EQ(again->m_nOsdLeft.load(), 11);
    EXPECT_EQ(again->m_nOsdTop.load(), 22);
    EXPECT_EQ(again->m_nOsdPos.load(), 3);
    EXPECT_EQ(again->m_nMapType.load(), 4);
    EXPECT_EQ(again->m_nTrackGps.load(), 1);
    EXPECT_EQ(again->GetCheakStat(7), 0);
    // Only check state 7 was set to 0. State 8 loads as 1, its value when unset.
    EXPECT_EQ(again->GetCheakStat(8), 1);
    EXPECT_EQ(again->GetLastFolder(), CString(L"/media/disk"));
    EXPECT_EQ(CSetting::GetMulti(), 1);
    // Side 4 is past the four window sides and gives 0.
    EXPECT_EQ(CSetting::GetWndOffest(4), 0);
}

TEST_F(SettingTest, MapTypesComeFromTheFileBesideTheProgram)
{
    CSetting* s = Load();
    // With no MapType.ini beside the program there is one type, with an empty caption, value 0,
    // and one seek graph.
    EXPECT_EQ(s->GetMapTypeCount(), 1);  // no file
    EXPECT_TRUE(s->GetMapTypeCaption(0, 0).IsEmpty());
    EXPECT_EQ(s->GetMapTypeValue(0), 0);
    EXPECT_EQ(s->GetSeekGraphs(), 1);

    WriteFile(prog + "/MapType.ini", ReadFile(std::string(KORVANE_SOURCE_DIR) + "/res/MapType.ini"));
    // An all-null write, which in the Win32 profile API flushes cached profile files, so the
    // MapType.ini just written is read.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    int count = s->GetMapTypeCount();
    ASSERT_GE(count, 2);
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(s->GetMapTypeCaption(i, 0).IsEmpty()) << i;
        EXPECT_FALSE(s->GetMapTypeCaption(i, 1).IsEmpty()) << i;
        // Every listed type has a caption in both languages, and its value equals its place in the
        // list.
        EXPECT_EQ(s->GetMapTypeValue(i), i);
    }
}

TEST_F(SettingTest, StartupOfferRunsOnlyWithoutStartPathAndWithAMissingAssociation)
{
    int prompts = 0;
    // Counts the offers instead of showing one.
    CSetting::SetRelationPrompt([&] { ++prompts; });
    std::string folder = dir / "recs";
    WriteFile(folder + "/x", "");

    // All associated: every extension is asked, no offer.
    Load();
    EXPECT_EQ(prompts, 0);
    // The fake records each extension whose association is checked. With all six associated, every
    // one is asked.
    EXPECT_EQ(fake->asked.size(), 6u);

    // ".264" not associated: the offer comes without asking the others.
    fake->associated[L".264"] = false;
    fake->asked.clear();
    Load();
    EXPECT_EQ(prompts, 1);
    // The check stops at the first unassociated extension, .264, and offers once.
    EXPECT_EQ(fake->asked, (std::vector<std::wstring>{L".264"}));

    // A start path given: no check at all.
    fake->asked.clear();
    // A quoted folder after the program is a start path, so no extension is checked.
    Load(L"\"" + W(exe) + L"\" \"" + W(folder) + L"\"");
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(fake->asked.empty());

    // AUTOCHK 0: no check either.
    WriteUserIni("[SYSTEM]\nAUTOCHK=0\n");
    Load();
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(fake->asked.empty());
}

TEST(SettingInstance, NeverNullAndFreshAfterDestroy)
{
    CSetting* a = CSetting::GetInstance();
    ASSERT_NE(a, nullptr);
    // Changes made to the first instance must not reach the one made after DestroyInstance.
    a->m_bRestart = 1;
    a->AddShield(2001);
    CSetting::DestroyInstance();
    CSetting* b = CSetting::GetInstance();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_bRestart.load(), 0);
    EXPECT_EQ(b->m_bHandOff.load(), 0);
    EXPECT_TRUE(b->GetShieldSet().empty());
    EXPECT_TRUE(b->GetPasswordList().empty());
    // Destroyed again so later tests start from a new instance.
    CSetting::DestroyInstance();
}

TEST_F(SettingTest, FailedWritesAreLogged)
{
    // A plain file where the settings folder's parent should be makes both the settings write and
    // the password write fail.
    WriteFile(dir / "blocker", "x");  // a file where the settings folder should be
    ScopedEnv blocked("XDG_CONFIG_HOME", dir / "blocker/config");
    CSetting* s = Load();
    s->SetWndNum(3);
    // A failed password write still returns normally.
    s->AddPassword("pw", FALSE);
    EXPECT_EQ(s->m_nWndNum.load(), 3);  // the member still changes
    CLogFile* log = CLogFile::GetInstance();
    ASSERT_NE(log, nullptr);
    // The log names the section and key of the failed settings write, and mentions the password
    // file.
    std::string text = ReadFile(winbase::WideToUtf8(log->GetFileName()));
    EXPECT_NE(text.find("[VIDEO] WNDNUM"), std::string::npos) << text;
    EXPECT_NE(text.find("password file"), std::string::npos) << text;
}
