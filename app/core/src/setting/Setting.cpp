// The settings object: loading, paths, keys of Player.ini and MapType.ini.
#include "Setting.h"
#include "UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "FileAssoc.h"
#include "Language.h"
#include "LogFile.h"
#include "Utils.h"
#include "vexor/AvPlayApi.h"
#include "win/error.h"
#include "win/files.h"
#include "win/layout.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/tchar.h"
#include "win/text.h"
#include "win/ui/App.h"
#include "win/ui/Shell.h"

namespace {

// Section and key names shared by several accessors.
constexpr const wchar_t* kSecLanguage = L"LANGUAGE";
constexpr const wchar_t* kKeyLang = L"LANG";
constexpr const wchar_t* kKeyCount = L"COUNT";
// Joined with a number to give per-language keys: language 2 reads FILE2.
constexpr const wchar_t* kKeyFile = L"FILE";
// Joined with the current language and the item index, with no separator: language 1, item 2 reads
// NAME12.
constexpr const wchar_t* kKeyName = L"NAME";
constexpr const wchar_t* kSecMap = L"MAP";
constexpr const wchar_t* kKeyType = L"TYPE";
constexpr const wchar_t* kKeyAddr = L"ADDR";
constexpr const wchar_t* kKeyLongitude = L"LONGITUDE";
constexpr const wchar_t* kKeyLatitude = L"LATITUDE";
constexpr const wchar_t* kKeyFixGps = L"FIXGPS";
constexpr const wchar_t* kKeyCarTimeout = L"CARTIMEOUT";
constexpr const wchar_t* kKeyTrackGps = L"TRACKGPS";
constexpr const wchar_t* kSecVideo = L"VIDEO";
constexpr const wchar_t* kKeyRgb16 = L"RGB16";
constexpr const wchar_t* kKeyWatermark = L"WATERMARK";
constexpr const wchar_t* kKeyIoAlarm = L"IOALARM";
constexpr const wchar_t* kKeyOsdLeft = L"OSDLEFT";
constexpr const wchar_t* kKeyOsdTop = L"OSDTOP";
constexpr const wchar_t* kKeyOsdPos = L"OSDPOS";
constexpr const wchar_t* kKeyAcc = L"ACC";
constexpr const wchar_t* kKeyAccOsdPos = L"ACCOSDPOS";
constexpr const wchar_t* kKeyAccOsdLeft = L"ACCOSDLEFT";
constexpr const wchar_t* kKeyAccOsdTop = L"ACCOSDTOP";
constexpr const wchar_t* kKeyDriver = L"DRIVER";
constexpr const wchar_t* kKeyDriverOsdPos = L"DRIVEROSDPOS";
constexpr const wchar_t* kKeyDriverOsdLeft = L"DRIVEROSDLEFT";
constexpr const wchar_t* kKeyDriverOsdTop = L"DRIVEROSDTOP";
constexpr const wchar_t* kKeyLicenseNum = L"LICENSENUM";
constexpr const wchar_t* kKeyLicenseNumOsdPos = L"LICENSENUMOSDPOS";
constexpr const wchar_t* kKeyLicenseNumOsdLeft = L"LICENSENUMOSDLEFT";
constexpr const wchar_t* kKeyLicenseNumOsdTop = L"LICENSENUMOSDTOP";
constexpr const wchar_t* kKeyFilmMode = L"FILMMODE";
constexpr const wchar_t* kKeyWndNum = L"WNDNUM";
constexpr const wchar_t* kSecConfig = L"CONFIG";
constexpr const wchar_t* kKeyPath = L"PATH";
constexpr const wchar_t* kKeyGpsPath = L"GPSPATH";
constexpr const wchar_t* kKeyLastFolder = L"LAST_FOLDER";
constexpr const wchar_t* kSecStatus = L"STATUS";
constexpr const wchar_t* kKeyShield = L"SHIELD";
constexpr const wchar_t* kSecSystem = L"SYSTEM";
constexpr const wchar_t* kKeyAutoChk = L"AUTOCHK";
constexpr const wchar_t* kSecCheakStat = L"CHEAKSTAT";
// The key format for CHEAKSTAT entries: index 3 gives N3.
constexpr const wchar_t* kFmtN = L"N%d";
constexpr const wchar_t* kSecConvert = L"CONVERT";
constexpr const wchar_t* kKeyTowFrameDifTime = L"TOWFRAMEDIFTIME";
constexpr const wchar_t* kSecPassword = L"PASSWORD";
constexpr const wchar_t* kKeySave = L"SAVE";

// Any fixed position will do as the first map centre.
constexpr const wchar_t* kDefaultLongitude = L"116.397128";
constexpr const wchar_t* kDefaultLatitude = L"39.916527";

// This lock guards only the creation and deletion of g_pInstance. The object's own text members
// are guarded by m_lockText.
std::mutex g_instanceLock;
CSetting* g_pInstance = nullptr;

// This lock guards only g_relationPrompt. CheckStartupRelations copies the function under it and
// calls the copy outside, so a prompt that calls SetRelationPrompt does not block on this
// non-recursive mutex.
std::mutex g_promptLock;
std::function<void()> g_relationPrompt;

// Counts failed profile writes over the process's life. Relaxed order is enough because it is only
// a tally read by GetWriteFailureCount.
std::atomic<unsigned> g_writeFailures{0};

CString IntText(int v)
{
    CString s;
    s.Format(L"%d", v);
    return s;
}

// On failure it counts, logs the section, key and error, and returns false. A null key is logged
// as an empty string.
bool WriteProfile(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file)
{
    if (WritePrivateProfileStringW(section, key, value, file)) return true;
    g_writeFailures.fetch_add(1, std::memory_order_relaxed);
    WRITE_LOG(L"Settings: writing [%s] %s to %s failed (error %u)", section, key ? key : L"", file,
              static_cast<unsigned>(GetLastError()));
    return false;
}

CString FolderOf(const CString& path)
{
    // The later of the two separator kinds wins. "/opt/app/run" gives "/opt/app/", and a path with
    // no separator gives an empty string.
    int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

bool IsFolder(const wchar_t* path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// The same list drives the association check at startup and the search worker's test of which file
// names are recordings.
const wchar_t* const CSetting::kStartupExtensions[6] = {L".264", L".avi", L".h264", L".grec", L".kvd", L".kvdx"};

CSetting* CSetting::GetInstance()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (g_pInstance == nullptr) g_pInstance = new CSetting();  // throws rather than returning null
    return g_pInstance;
}

// After this, the next GetInstance builds a fresh object whose members hold their defaults until
// LoadSettings runs again.
void CSetting::DestroyInstance()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_pInstance;
    g_pInstance = nullptr;
}

CSetting::CSetting() = default;
CSetting::~CSetting() = default;

unsigned CSetting::GetWriteFailureCount() { return g_writeFailures.load(std::memory_order_relaxed); }

void CSetting::SetRelationPrompt(std::function<void()> prompt)
{
    std::lock_guard<std::mutex> guard(g_promptLock);
    g_relationPrompt = std::move(prompt);
}

// ---- loading ----

void CSetting::LoadSettings(const wchar_t* commandLine)
{
    // The buffer starts zeroed, so a failed call passes an empty path on.
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    LoadSettingsFor(commandLine, exe);
}

// The order matters. The app path must be set before the seed file and language file are read,
// AUTOCHK must be read before CheckStartupRelations, and TakeStartPath must run before it because
// a start file or folder skips the check.
void CSetting::LoadSettingsFor(const wchar_t* commandLine, const wchar_t* exePath)
{
    CString exe(exePath ? exePath : L"");
    {
        std::string narrow = winbase::WideToUtf8(exe.str());
        // With a null buffer, realpath allocates the result, hence the free. If resolving fails,
        // the path is kept as given.
        if (char* real = ::realpath(narrow.c_str(), nullptr)) {
            exe = Utf8ToCString(real);
            ::free(real);
        }
    }
    // This can be empty when no home folder is known. IniFile() then falls back to GetIniPath on
    // every call.
    CString iniFile = GetIniPath();
    {
        std::lock_guard<std::mutex> guard(m_lockText);
        m_strExePath = exe;
        m_strAppPath = Utf8ToCString(winbase::RuntimeFileFolder(winbase::WideToUtf8(FolderOf(exe).str())).c_str());
        m_strIniFile = iniFile;
    }
    // First run: start from the settings that come with the program.
    if (!PathFileExistsW(iniFile)) {
        // The bundled file is copied only when it exists. A failed copy is logged, and each read
        // then falls back to its key's default.
        CString seed = GetAppPath() + L"Player.ini";
        if (PathFileExistsW(seed) && !CopyFileW(seed, iniFile, FALSE)) {
            WRITE_LOG(L"Settings: copying %s to %s failed", static_cast<LPCTSTR>(seed), static_cast<LPCTSTR>(iniFile));
        }
    }

    // The language file is the app folder plus "language/" plus the FILE<n> value for the stored
    // LANG, with "chinese" as the default.
    CLanguage::GetInstance()->SetFile(GetLanguageFile(GetLang()));
    // The standard dialogs speak the same language (a change of language restarts the program).
    if (!AfxSetUiLanguage(GetLanguageName() == L"chinese" ? L"zh_CN" : L"en"))
        WRITE_LOG(L"Settings: no Qt translation for the language %s", GetLanguageName().GetString());

    // Each ReadInt returns its default when the key or file is missing.
    m_nMapType = ReadInt(kSecMap, kKeyType, 0);
    m_nFixGps = ReadInt(kSecMap, kKeyFixGps, 0);
    m_nCarTimeout = ReadInt(kSecMap, kKeyCarTimeout, 2000);
    m_nTrackGps = ReadInt(kSecMap, kKeyTrackGps, 0);

    m_nRgb16 = ReadInt(kSecVideo, kKeyRgb16, 0);
    // Each value is passed to the player library as soon as it is read, before the next key.
    ApplyDDrawParam();
    m_nWatermark = ReadInt(kSecVideo, kKeyWatermark, 0);
    ApplyVideoParam();

    m_nIoAlarm = ReadInt(kSecVideo, kKeyIoAlarm, 1);
    m_nOsdLeft = ReadInt(kSecVideo, kKeyOsdLeft, 10);
    m_nOsdTop = ReadInt(kSecVideo, kKeyOsdTop, 10);
    m_nOsdPos = ReadInt(kSecVideo, kKeyOsdPos, 0);
    m_nAcc = ReadInt(kSecVideo, kKeyAcc, 0);
    m_nAccOsdLeft = ReadInt(kSecVideo, kKeyAccOsdLeft, 10);
    m_nAccOsdTop = ReadInt(kSecVideo, kKeyAccOsdTop, 50);
    m_nAccOsdPos = ReadInt(kSecVideo, kKeyAccOsdPos, 0);
    m_nDriver = ReadInt(kSecVideo, kKeyDriver, 0);
    m_nDriverOsdLeft = ReadInt(kSecVideo, kKeyDriverOsdLeft, 10);
    m_nDriverOsdTop = ReadInt(kSecVideo, kKeyDriverOsdTop, 30);
    m_nDriverOsdPos = ReadInt(kSecVideo, kKeyDriverOsdPos, 0);
    m_nLicenseNum = ReadInt(kSecVideo, kKeyLicenseNum, 0);
    m_nLicenseNumOsdLeft = ReadInt(kSecVideo, kKeyLicenseNumOsdLeft, 10);
    m_nLicenseNumOsdTop = ReadInt(kSecVideo, kKeyLicenseNumOsdTop, 70);
    m_nLicenseNumOsdPos = ReadInt(kSecVideo, kKeyLicenseNumOsdPos, 0);
    m_nFilmMode = ReadInt(kSecVideo, kKeyFilmMode, 1);
    m_nWndNum = ReadInt(kSecVideo, kKeyWndNum, 2);
    m_nDxva2 = ReadInt(kSecVideo, L"Dxva2", 1);
    // Only 1 to 3 are kept in the member; any other value, 0 included, becomes 2, while the file
    // keeps what it holds.
    if (m_nWndNum < 1 || m_nWndNum > 3) m_nWndNum = 2;

    m_nAutoChk = ReadInt(kSecSystem, kKeyAutoChk, 1);

    {
        // Paths are read in full, since ReadText would cut a path longer than its buffer.
        CString path = ReadWholeText(kSecConfig, kKeyPath);
        CString gpsPath = ReadWholeText(kSecConfig, kKeyGpsPath);
        CString last = ReadWholeText(kSecConfig, kKeyLastFolder);
        // Outputs go to the user's own folders by default, never into the program's folder.
        const CString videos = DefaultOutputFolder("VIDEOS");
        const CString documents = DefaultOutputFolder("DOCUMENTS");
        // DefaultOutputFolder runs before the lock is taken, so no file-system work happens while
        // it is held.
        std::lock_guard<std::mutex> guard(m_lockText);
        // An empty stored value means the default folder. A stored path is not checked here;
        // EnsureOutputFolder deals with it when it is used.
        m_strPath = path.IsEmpty() ? videos : path;
        m_strGpsPath = gpsPath.IsEmpty() ? documents : gpsPath;
        m_strLastFolder = last;
    }

    TakeStartPath(commandLine);
    CheckStartupRelations();

    LoadPasswordFile();
    LoadShield();
}

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// An empty string counts as all blank, so an empty quoted token is dropped too.
bool IsAllBlank(const std::wstring& s)
{
    for (wchar_t c : s)
        if (!IsBlank(c)) return false;
    return true;
}

}  // namespace

// Splits a command line into tokens. For the unquoted text "/opt/p/run /media/my clips", which has
// no blank before a quote, the whole text becomes one token with its inner blank kept.
void SplitCommandLine(const wchar_t* text, std::vector<CString>* out)
{
    out->clear();
    if (text == nullptr || *text == 0) return;
    const std::wstring line(text);
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == L'"') {
            // Taken whole as the layer quoted it: blanks, quotes and backslashes in a path stay.
            const std::wstring token = ReadCommandLineArg(line, i);
            // A quoted token made only of blanks is dropped.
            if (!IsAllBlank(token)) out->push_back(CString(token.c_str()));
            continue;
        }
        // Unquoted text, as a person types it: blanks stay part of it up to a blank before a quote.
        size_t end = line.find(L" \"", i);
        if (end == std::wstring::npos) end = line.size();
        CString token(line.substr(i, end - i).c_str());
        // Blanks, then quotes, then blanks again are trimmed: "abc\" " becomes "abc\"" and then
        // "abc".
        token.Trim(L' ');
        token.Trim(L'"');
        token.Trim(L' ');
        if (!token.IsEmpty()) out->push_back(token);
        // i stops on the blank before the quote. The next pass skips that blank and reads the
        // quoted token.
        i = end;
    }
}

// With one token, it is the start path only when it differs (ignoring case) from the program's
// path. With two or more, the second token is used and the rest are ignored. A path that does not
// exist is ignored, and an existing one is stored as a folder or a file by its attributes.
void CSetting::TakeStartPath(const wchar_t* commandLine)
{
    std::vector<CString> tokens;
    SplitCommandLine(commandLine, &tokens);
    CString exe = GetExePath();
    CString candidate;
    if (tokens.size() == 1) {
        if (_wcsicmp(tokens[0], exe) != 0) candidate = tokens[0];
    } else if (tokens.size() >= 2) {
        candidate = tokens[1];
    }
    if (candidate.IsEmpty()) return;
    DWORD attr = GetFileAttributesW(candidate);
    if (attr == INVALID_FILE_ATTRIBUTES) return;
    std::lock_guard<std::mutex> guard(m_lockText);
    if (attr & FILE_ATTRIBUTE_DIRECTORY) {
        m_strStartFolder = candidate;
    } else {
        m_strStartFile = candidate;
    }
}

// Nothing is checked when the program was started with a folder or file, or when AUTOCHK is 0. The
// first extension that is not associated shows the prompt once and ends the loop.
void CSetting::CheckStartupRelations()
{
    if (!GetStartFolder().IsEmpty() || !GetStartFile().IsEmpty() || m_nAutoChk == 0) return;
    for (const wchar_t* ext : kStartupExtensions) {
        if (!CheckRelation(ext)) {
            std::function<void()> prompt;
            {
                std::lock_guard<std::mutex> guard(g_promptLock);
                prompt = g_relationPrompt;
            }
            if (prompt) prompt();
            return;
        }
    }
}

// ---- file access ----

CString CSetting::IniFile() const
{
    std::lock_guard<std::mutex> guard(m_lockText);
    // Until LoadSettingsFor stores a path, or when it stored an empty one, the path is worked out
    // again on every call, and that also creates the folder.
    return m_strIniFile.IsEmpty() ? GetIniPath() : m_strIniFile;
}

int CSetting::ReadInt(const wchar_t* section, const wchar_t* key, int def) const
{
    return static_cast<int>(GetPrivateProfileIntW(section, key, def, IniFile()));
}

CString CSetting::ReadText(const wchar_t* section, const wchar_t* key, const wchar_t* def, int bufferChars) const
{
    // The result holds only the n characters that were copied. A value longer than the buffer
    // comes back cut, which is why paths go through ReadWholeText.
    std::wstring buffer(static_cast<size_t>(bufferChars), L'\0');
    DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), static_cast<DWORD>(bufferChars), IniFile());
    buffer.resize(n);
    return CString(buffer);
}

CString CSetting::ReadWholeText(const wchar_t* section, const wchar_t* key) const
{
    // A value that fills the buffer may have been cut: read again with room to spare.
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::wstring buffer(size, L'\0');
        const DWORD n = GetPrivateProfileStringW(section, key, L"", buffer.data(), size, IniFile());
        // A value that was cut fills the buffer to size - 1. For a 300-character value, size 260
        // gives n = 259, which fails the test; 520 gives n = 300, which passes. The loop ends once
        // the buffer outgrows the value.
        if (n + 1 < size) {
            buffer.resize(n);
            return CString(buffer);
        }
    }
}

void CSetting::StoreOsd(const OsdMembers& members, const OsdKeys& keys, int left, int top, int pos)
{
    // OsdMembers carries references to the three member ints, so these assignments change the
    // object even though the struct is const. The file is written after the members are set.
    members.left = left;
    members.top = top;
    members.pos = pos;
    WriteInt(kSecVideo, keys.left, left);
    WriteInt(kSecVideo, keys.top, top);
    WriteInt(kSecVideo, keys.pos, pos);
}

void CSetting::WriteInt(const wchar_t* section, const wchar_t* key, int value)
{
    // Every write goes through WriteProfile, so every failure is counted and logged.
    WriteProfile(section, key, IntText(value), IniFile());
}

void CSetting::WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    WriteProfile(section, key, value, IniFile());
}

// ---- paths ----

CString CSetting::GetUserConfigDir()
{
    // Without HOME (a service, a cleaned environment) the account's home, never "/.config".
    std::string base = winbase::UserBaseFolder("XDG_CONFIG_HOME", ".config");
    // With no home folder, this returns an empty string. GetIniPath is then empty too.
    if (base.empty()) {
        WRITE_LOG(L"Settings: no home folder is known for user %u; settings are not kept",
                  static_cast<unsigned>(::getuid()));
        return CString();
    }
    // Trailing slashes are dropped so the folder name joins cleanly: ".config/" becomes
    // ".config/player". A lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string dir = base + "/player";
    // This runs on every call, so every direct use of GetIniPath (GetMulti, GetShowDisk,
    // LoadShield, and others) also makes the folder.
    winbase::MakePrivateFolders(dir);
    // The trailing slash lets callers append a file name directly.
    return Utf8ToCString(dir.c_str()) + L"/";
}

CString CSetting::GetIniPath()
{
    const CString dir = GetUserConfigDir();
    return dir.IsEmpty() ? CString() : dir + L"Player.ini";
}

CString CSetting::GetAppPath() const
{
    std::lock_guard<std::mutex> guard(m_lockText);
    return m_strAppPath;
}

// Both paths come from the app path, so they are only the bare file names until LoadSettingsFor
// has run.
CString CSetting::GetThemePath() const { return GetAppPath() + L"Theme/"; }
CString CSetting::GetMapTypeIniPath() const { return GetAppPath() + L"MapType.ini"; }

// The member is read under the lock, but folders are created outside it. A fallback folder is
// stored only in the member, not in the file. With bCreate FALSE, the stored path is returned
// unchecked.
CString CSetting::EnsureOutputFolder(CString* pMember, const char* defaultKind, BOOL bCreate)
{
    CString path;
    {
        std::lock_guard<std::mutex> guard(m_lockText);
        path = *pMember;
    }
    if (bCreate && !IsFolder(path)) {
        CreateDirTree(path);
        if (!IsFolder(path)) {
            // A folder that cannot be made falls back on the user's own folder of the kind.
            path = DefaultOutputFolder(defaultKind);
            CreateDirTree(path);
            std::lock_guard<std::mutex> guard(m_lockText);
            *pMember = path;
        }
    }
    return path;
}

CString CSetting::GetPath(BOOL bCreate) { return EnsureOutputFolder(&m_strPath, "VIDEOS", bCreate); }
CString CSetting::GetGpsPath(BOOL bCreate) { return EnsureOutputFolder(&m_strGpsPath, "DOCUMENTS", bCreate); }

void CSetting::SetPath(const wchar_t* path)
{
    {
        std::lock_guard<std::mutex> guard(m_lockText);
        m_strPath = path ? path : L"";
    }
    // The member changes first and the file second. A null path leaves an empty member, and the
    // null itself is passed to WriteText.
    WriteText(kSecConfig, kKeyPath, path);
}

void CSetting::SetGpsPath(const wchar_t* path)
{
    {
        std::lock_guard<std::mutex> guard(m_lockText);
        m_strGpsPath = path ? path : L"";
    }
    WriteText(kSecConfig, kKeyGpsPath, path);
}

void CSetting::SetLastFolder(const wchar_t* path)
{
    {
        std::lock_guard<std::mutex> guard(m_lockText);
        m_strLastFolder = path ? path : L"";
    }
    WriteText(kSecConfig, kKeyLastFolder, path);
}

CString CSetting::GetLastFolder() const
{
    std::lock_guard<std::mutex> guard(m_lockText);
    return m_strLastFolder;
}

CString CSetting::GetStartFolder() const
{
    std::lock_guard<std::mutex> guard(m_lockText);
    return m_strStartFolder;
}

CString CSetting::GetStartFile() const
{
    std::lock_guard<std::mutex> guard(m_lockText);
    return m_strStartFile;
}

CString CSetting::GetExePath() const
{
    std::lock_guard<std::mutex> guard(m_lockText);
    return m_strExePath;
}

// ---- language ----

int CSetting::GetLang() { return ReadInt(kSecLanguage, kKeyLang, 1); }

BOOL CSetting::SetLang(int n)
{
    // FALSE means the value was unchanged and nothing was written.
    if (GetLang() == n) return FALSE;
    WriteInt(kSecLanguage, kKeyLang, n);
    return TRUE;
}

CString CSetting::GetLanguageFile(int i)
{
    CString key;
    key.Format(L"%s%d", kKeyFile, i);
    // The stored name is read into 259 characters, and longer names are cut.
    return GetAppPath() + L"language/" + ReadText(kSecLanguage, key, L"chinese", 259);
}

CString CSetting::GetLanguageName()
{
    CString key;
    key.Format(L"%s%d", kKeyFile, GetLang());
    return ReadText(kSecLanguage, key, L"chinese", 259);
}

BOOL CSetting::IsEnglish() { return GetLanguageName() == L"english" ? TRUE : FALSE; }

// The names come from NAME<lang><i>. For language 2 with a count of 3, the keys read are NAME21 to
// NAME23 and the selection is 1. The selection stays -1 when the language is outside 1 to count.
void CSetting::GetLanguageComboItems(std::vector<CString>* names, int* pSel)
{
    names->clear();
    *pSel = -1;
    int lang = GetLang();
    int count = ReadInt(kSecLanguage, kKeyCount, 1);
    for (int i = 1; i <= count; ++i) {
        CString key;
        key.Format(L"%s%d%d", kKeyName, lang, i);
        names->push_back(ReadText(kSecLanguage, key, L"chinese", 259));
        if (i == lang) *pSel = i - 1;
    }
}

// ---- map ----

void CSetting::SetMapType(int type, int trackGps, int fixGps)
{
    WriteInt(kSecMap, kKeyType, type);
    WriteInt(kSecMap, kKeyFixGps, fixGps);
    WriteInt(kSecMap, kKeyTrackGps, trackGps);
    m_nMapType = type;
    m_nFixGps = fixGps;
    m_nTrackGps = trackGps;
}

void CSetting::SetMapCenter(const wchar_t* lon, const wchar_t* lat)
{
    WriteText(kSecMap, kKeyLongitude, lon);
    WriteText(kSecMap, kKeyLatitude, lat);
}

void CSetting::GetMapConfig(int* pType, CString& address, CString& lon, CString& lat, int* pZoom)
{
    // The map type comes from the member loaded at startup or set by SetMapType, not from the
    // file.
    int type = m_nMapType;
    if (pType) *pType = type;
    address = ReadText(kSecMap, kKeyAddr, L"", 259);
    // A stored ADDR is used only when it names an existing path. Otherwise the app folder is used,
    // with the bundled page added for type 0.
    if (address.IsEmpty() || !PathFileExistsW(address)) {
        address = GetAppPath();
        if (type == 0) address += L"Map/google/gmap.html";
    }
    lon = ReadText(kSecMap, kKeyLongitude, kDefaultLongitude, 259);
    lat = ReadText(kSecMap, kKeyLatitude, kDefaultLatitude, 259);
    if (pZoom) *pZoom = ReadInt(kSecMap, L"ZOOM", 16);
}

int CSetting::GetMapTypeCount()
{
    // These map-type readers use MapType.ini in the app folder, not the user's Player.ini.
    return static_cast<int>(GetPrivateProfileIntW(kSecConfig, kKeyCount, 1, GetMapTypeIniPath()));
}

CString CSetting::GetMapTypeCaption(int i, int n)
{
    CString section, key;
    section.Format(L"MAP_%d", i);
    key.Format(L"Caption_%d", n);
    wchar_t buffer[259] = {};
    DWORD len = GetPrivateProfileStringW(section, key, L"", buffer, 259, GetMapTypeIniPath());
    // The length comes from the return value, so the buffer's unused zeros are not included.
    return CString(buffer, static_cast<int>(len));
}

int CSetting::GetMapTypeValue(int i)
{
    CString section;
    section.Format(L"MAP_%d", i);
    return static_cast<int>(GetPrivateProfileIntW(section, L"VALUE", 0, GetMapTypeIniPath()));
}

int CSetting::GetSeekGraphs()
{
    return static_cast<int>(GetPrivateProfileIntW(kSecConfig, L"SeekGraphs", 1, GetMapTypeIniPath()));
}

// ---- video and view ----

void CSetting::SetWatermark(int value)
{
    m_nWatermark = value;
    WriteInt(kSecVideo, kKeyWatermark, value);
    // The member is set first because ApplyVideoParam passes m_nWatermark to the player library.
    ApplyVideoParam();
}

void CSetting::SetIoAlarm(int value)
{
    m_nIoAlarm = value;
    WriteInt(kSecVideo, kKeyIoAlarm, value);
}

void CSetting::SetOsd(int left, int top, int pos)
{
    StoreOsd({m_nOsdLeft, m_nOsdTop, m_nOsdPos}, {kKeyOsdLeft, kKeyOsdTop, kKeyOsdPos}, left, top, pos);
}

void CSetting::SetAcc(int value)
{
    m_nAcc = value;
    WriteInt(kSecVideo, kKeyAcc, value);
}

void CSetting::SetAccOsd(int left, int top, int pos)
{
    StoreOsd({m_nAccOsdLeft, m_nAccOsdTop, m_nAccOsdPos}, {kKeyAccOsdLeft, kKeyAccOsdTop, kKeyAccOsdPos}, left, top,
             pos);
}

void CSetting::SetDriver(int value)
{
    m_nDriver = value;
    WriteInt(kSecVideo, kKeyDriver, value);
}

void CSetting::SetDriverOsd(int left, int top, int pos)
{
    StoreOsd({m_nDriverOsdLeft, m_nDriverOsdTop, m_nDriverOsdPos},
             {kKeyDriverOsdLeft, kKeyDriverOsdTop, kKeyDriverOsdPos}, left, top, pos);
}

void CSetting::SetLicenseNum(int value)
{
    m_nLicenseNum = value;
    WriteInt(kSecVideo, kKeyLicenseNum, value);
}

void CSetting::SetLicenseNumOsd(int left, int top, int pos)
{
    StoreOsd({m_nLicenseNumOsdLeft, m_nLicenseNumOsdTop, m_nLicenseNumOsdPos},
             {kKeyLicenseNumOsdLeft, kKeyLicenseNumOsdTop, kKeyLicenseNumOsdPos}, left, top, pos);
}

void CSetting::SetFilmMode(int value)
{
    m_nFilmMode = value;
    WriteInt(kSecVideo, kKeyFilmMode, value);
}

void CSetting::SetWndNum(int value)
{
    m_nWndNum = value;
    WriteInt(kSecVideo, kKeyWndNum, value);
}

// This reads the file each time, while m_nDxva2 holds the value from loading or from SetDxva2.
int CSetting::GetDxva2() { return ReadInt(kSecVideo, L"Dxva2", 1); }
void CSetting::SetDxva2(int value)
{
    m_nDxva2 = value;
    WriteInt(kSecVideo, L"Dxva2", value);
}
int CSetting::GetShowMap() { return ReadInt(kSecVideo, L"ShowMap", 1); }
void CSetting::SetShowMap(int value) { WriteInt(kSecVideo, L"ShowMap", value); }
int CSetting::GetShowCurve() { return ReadInt(kSecVideo, L"ShowCurve", 1); }
void CSetting::SetShowCurve(int value) { WriteInt(kSecVideo, L"ShowCurve", value); }
int CSetting::GetShowBar() { return ReadInt(kSecVideo, L"ShowBar", 1); }
void CSetting::SetShowBar(int value) { WriteInt(kSecVideo, L"ShowBar", value); }
int CSetting::GetShowAlarmType() { return ReadInt(kSecVideo, L"ShowAlarmType", 1); }
int CSetting::GetLoop() { return ReadInt(kSecVideo, L"LOOP", 1); }
void CSetting::SetLoop(int value) { WriteInt(kSecVideo, L"LOOP", value); }
int CSetting::GetMinPlayRate() { return ReadInt(kSecVideo, L"MINPLAYRATE", 0); }
void CSetting::SetMinPlayRate(int value) { WriteInt(kSecVideo, L"MINPLAYRATE", value); }
int CSetting::GetShowTimeChannel() { return ReadInt(kSecVideo, L"ShowTimeChannel", 1); }
int CSetting::GetIsShowParamSetting() { return ReadInt(kSecVideo, L"IsShowParamSetting", 1); }
int CSetting::GetIsShowMenuParamSetting() { return ReadInt(kSecVideo, L"IsShowMenuParamSetting", 1); }

int CSetting::GetSpeedUnit()
{
    int unit = ReadInt(kSecVideo, L"SPEEDUNIT", 0);
    // A stored or missing 0 picks the unit by language: language 1 gives 1, any other gives 2.
    if (unit == 0) return GetLang() == 1 ? 1 : 2;
    return unit;
}

void CSetting::SetSpeedUnit(int value) { WriteInt(kSecVideo, L"SPEEDUNIT", value); }
int CSetting::GetShowPicker() { return ReadInt(L"Picker", L"ShowPicker", 1); }
void CSetting::SetShowPicker(int value) { WriteInt(L"Picker", L"ShowPicker", value); }
int CSetting::GetHidePicker() { return ReadInt(L"Picker", L"HidePicker", 0); }

void CSetting::ApplyDDrawParam() { AVPLAY_SetDDrawParam(m_nRgb16); }
void CSetting::ApplyVideoParam() { AVPLAY_SetVideoParam(m_nWatermark); }

// ---- other keys ----

int CSetting::GetMulti() { return GetPrivateProfileIntW(kSecConfig, L"Multi", 0, GetIniPath()) != 0 ? 1 : 0; }

void CSetting::SetMulti(int value) { WriteProfile(kSecConfig, L"Multi", IntText(value), GetIniPath()); }

int CSetting::GetShowDisk() { return GetPrivateProfileIntW(kSecConfig, L"ShowDisk", 1, GetIniPath()) != 0 ? 1 : 0; }

int CSetting::GetWndOffest(int side)
{
    static const wchar_t* const kSides[4] = {L"LEFT", L"RIGHT", L"TOP", L"BOTTOM"};
    // A side outside 0 to 3 gives 0 without reading the file.
    if (side < 0 || side > 3) return 0;
    return static_cast<int>(GetPrivateProfileIntW(L"WNDOFFEST", kSides[side], 0, GetIniPath()));
}

int CSetting::GetCheakStat(int i)
{
    CString key;
    key.Format(kFmtN, i);
    return ReadInt(kSecCheakStat, key, 1);
}

void CSetting::SetCheakStat(int i, int value)
{
    CString key;
    key.Format(kFmtN, i);
    WriteInt(kSecCheakStat, key, value);
}

int CSetting::GetTowFrameDifTime() { return ReadInt(kSecConvert, kKeyTowFrameDifTime, 300000); }
int CSetting::GetSavePassword() { return ReadInt(kSecPassword, kKeySave, 1); }
void CSetting::SetSavePassword(int value) { WriteInt(kSecPassword, kKeySave, value); }
int CSetting::GetAutoChk() { return m_nAutoChk; }

void CSetting::SetAutoChk(int value)
{
    m_nAutoChk = value;
    WriteInt(kSecSystem, kKeyAutoChk, value);
}

CString CSetting::GetAppTitle() { return ReadText(L"APP", L"title", L"", MAX_PATH); }

// ---- hidden status fields ----

BOOL CSetting::IsShield(int id)
{
    if (id == 2002) return FALSE;  // that field can never be hidden
    std::lock_guard<std::mutex> guard(m_lockText);
    return m_setShield.count(id) != 0 ? TRUE : FALSE;
}

void CSetting::AddShield(int id)
{
    // atoi gives 0 for a piece that is not a number, so such pieces of the stored list are dropped
    // here.
    if (id == 0) return;
    std::lock_guard<std::mutex> guard(m_lockText);
    m_setShield.insert(id);
}

void CSetting::RemoveShield(int id)
{
    std::lock_guard<std::mutex> guard(m_lockText);
    m_setShield.erase(id);
}

std::set<int> CSetting::GetShieldSet()
{
    std::lock_guard<std::mutex> guard(m_lockText);
    return m_setShield;
}

void CSetting::LoadShield()
{
    wchar_t buffer[1024] = {};
    // The stored list is read into 1024 characters, so a longer list comes back cut.
    GetPrivateProfileStringW(kSecStatus, kKeyShield, L"", buffer, 1024, GetIniPath());
    std::string text = winbase::WideToUtf8(buffer);
    std::vector<std::string> pieces;
    SplitString(text.c_str(), ';', &pieces);
    {
        std::lock_guard<std::mutex> guard(m_lockText);
        // The set is cleared under the lock and refilled through AddShield, which takes the lock
        // itself. Holding the lock across the loop would block that non-recursive mutex.
        m_setShield.clear();
    }
    for (const std::string& piece : pieces)
        AddShield(std::atoi(piece.c_str()));
}

void CSetting::SaveShield()
{
    // A copy is taken under the lock, and writing happens without it. A std::set yields ascending
    // order, so {7, 3} is written as "3;7".
    std::set<int> ids = GetShieldSet();
    if (ids.empty()) {
        // An empty set writes a null value for the key.
        WriteProfile(kSecStatus, kKeyShield, nullptr, GetIniPath());
        return;
    }
    CString text;
    for (int id : ids)
        text.AppendFormat(text.IsEmpty() ? L"%d" : L";%d", id);
    WriteProfile(kSecStatus, kKeyShield, text, GetIniPath());
}

// ---- file association ----

BOOL CSetting::CheckRelation(const wchar_t* ext)
{
    // The program id is "KORV" followed by the extension: ".avi" gives "KORV.avi".
    CString programId = CString(L"KORV") + (ext ? ext : L"");
    return CheckFileAssoc(ext, programId, GetExePath());
}

BOOL CSetting::SetRelation(const wchar_t* ext, BOOL bSet)
{
    CString programId = CString(L"KORV") + (ext ? ext : L"");
    CString exe = GetExePath();
    if (bSet) {
        CString icon;
        // The icon is given as the program path followed by ",0".
        icon.Format(L"%s,0", static_cast<LPCTSTR>(exe));
        return SetFileAssoc(ext, exe, programId, icon, programId);
    }
    return RemoveFileAssoc(ext, programId, exe);
}
