// The process-wide settings: the user's Player.ini ($XDG_CONFIG_HOME/player/), the map types of
// MapType.ini beside the program, the start path of the command line, the remembered recording
// password and the set of hidden status fields.
//
// The object is used from the user-interface thread and from the search, list-loading and engine
// threads: integer members are atomic, text members and the password are guarded by a lock and
// handed out as copies.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AuthzFile.h"
#include "win/cstring.h"
#include "win/types.h"

class CSetting {
public:
    // The single object, made on the first call; never null.
    static CSetting* GetInstance();
    static void DestroyInstance();

    CSetting();
    virtual ~CSetting();
    CSetting(const CSetting&) = delete;
    CSetting& operator=(const CSetting&) = delete;

    // Loads everything once at start-up; the program path is the running program.
    void LoadSettings(const wchar_t* commandLine);
    // The same with a given program path (its folder holds the seed Player.ini, MapType.ini,
    // language/ and Theme/).
    void LoadSettingsFor(const wchar_t* commandLine, const wchar_t* exePath);

    // Runs the start-up association offer when a recording type is not associated. Empty until the
    // association dialog installs itself.
    static void SetRelationPrompt(std::function<void()> prompt);
    // Writes to the settings files that failed so far in this process; a dialog compares the count
    // before and after its writes to tell the user.
    static unsigned GetWriteFailureCount();

    // ---- paths ----
    static CString GetIniPath();
    // Folder of Player.ini (created when missing), with a trailing '/'.
    static CString GetUserConfigDir();
    // Folder of the program's run-time files (next to the program, or share/korvane/ installed).
    CString GetAppPath() const;
    CString GetThemePath() const;
    CString GetMapTypeIniPath() const;
    CString GetPath(BOOL bCreate);
    CString GetGpsPath(BOOL bCreate);
    void SetPath(const wchar_t* path);
    void SetGpsPath(const wchar_t* path);
    void SetLastFolder(const wchar_t* path);
    CString GetLastFolder() const;
    CString GetStartFolder() const;
    CString GetStartFile() const;
    CString GetExePath() const;

    // ---- language ----
    int GetLang();
    BOOL SetLang(int n);
    CString GetLanguageFile(int i);
    CString GetLanguageName();
    BOOL IsEnglish();
    // The names of the language list and the entry to select (-1: none).
    void GetLanguageComboItems(std::vector<CString>* names, int* pSel);
    // Fills a combo box (anything with ResetContent, AddString and SetCurSel).
    template <typename Combo> void FillLanguageCombo(Combo* pCombo)
    {
        if (pCombo == nullptr) return;
        std::vector<CString> names;
        int sel = -1;
        GetLanguageComboItems(&names, &sel);
        pCombo->ResetContent();
        for (const CString& name : names)
            pCombo->AddString(name);
        if (sel >= 0) pCombo->SetCurSel(sel);
    }

    // ---- map ----
    void SetMapType(int type, int trackGps, int fixGps);
    void SetMapCenter(const wchar_t* lon, const wchar_t* lat);
    void GetMapConfig(int* pType, CString& address, CString& lon, CString& lat, int* pZoom);
    int GetMapTypeCount();
    CString GetMapTypeCaption(int i, int n);
    int GetMapTypeValue(int i);
    int GetSeekGraphs();

    // ---- video and view ----
    void SetWatermark(int value);
    void SetIoAlarm(int value);
    void SetOsd(int left, int top, int pos);
    void SetAcc(int value);
    void SetAccOsd(int left, int top, int pos);
    void SetDriver(int value);
    void SetDriverOsd(int left, int top, int pos);
    void SetLicenseNum(int value);
    void SetLicenseNumOsd(int left, int top, int pos);
    void SetFilmMode(int value);
    void SetWndNum(int value);
    int GetDxva2();
    void SetDxva2(int value);
    int GetShowMap();
    void SetShowMap(int value);
    int GetShowCurve();
    void SetShowCurve(int value);
    int GetShowBar();
    void SetShowBar(int value);
    int GetShowAlarmType();
    int GetLoop();
    void SetLoop(int value);
    int GetMinPlayRate();
    void SetMinPlayRate(int value);
    int GetShowTimeChannel();
    int GetIsShowParamSetting();
    int GetIsShowMenuParamSetting();
    // 1 km/h, 2 mph, 3 knots; 0 in the file means by language.
    int GetSpeedUnit();
    void SetSpeedUnit(int value);
    int GetShowPicker();
    void SetShowPicker(int value);
    int GetHidePicker();
    void ApplyDDrawParam();
    void ApplyVideoParam();

    // ---- other keys ----
    static int GetMulti();
    static void SetMulti(int value);
    static int GetShowDisk();
    static int GetWndOffest(int side);
    int GetCheakStat(int i);
    void SetCheakStat(int i, int value);
    int GetTowFrameDifTime();
    int GetSavePassword();
    void SetSavePassword(int value);
    int GetAutoChk();
    void SetAutoChk(int value);
    CString GetAppTitle();

    // ---- hidden status fields ----
    BOOL IsShield(int id);
    void AddShield(int id);
    void RemoveShield(int id);
    void LoadShield();
    void SaveShield();
    std::set<int> GetShieldSet();

    // ---- file association ----
    BOOL CheckRelation(const wchar_t* ext);
    // FALSE when the association could not be written or removed (or the extension is invalid).
    BOOL SetRelation(const wchar_t* ext, BOOL bSet);
    // The extensions checked at start, in order.
    static const wchar_t* const kStartupExtensions[6];

    // ---- remembered password ----
    void SavePasswordFile();
    void LoadPasswordFile();
    void BuildPasswordList();
    void AddPassword(const char entry[40], BOOL bFlag);
    void ClearPasswords();
    // A copy of the list handed to the engine: no entry, or one copy of the remembered password.
    std::vector<authz::Entry> GetPasswordList() const;
    BOOL HasPassword() const;
    std::string GetAuthzFile() const;

    // ---- members read directly ----
    std::atomic<int> m_nCarTimeout{2000};
    std::atomic<int> m_nMapType{0};
    std::atomic<int> m_nFixGps{0};
    std::atomic<int> m_nTrackGps{0};
    std::atomic<int> m_nRgb16{0};
    std::atomic<int> m_nWatermark{0};
    std::atomic<int> m_nIoAlarm{1};
    std::atomic<int> m_nOsdPos{0};
    std::atomic<int> m_nOsdTop{10};
    std::atomic<int> m_nOsdLeft{10};
    std::atomic<int> m_nAcc{0};
    std::atomic<int> m_nAccOsdPos{0};
    std::atomic<int> m_nAccOsdTop{50};
    std::atomic<int> m_nAccOsdLeft{10};
    std::atomic<int> m_nDriver{0};
    std::atomic<int> m_nDriverOsdPos{0};
    std::atomic<int> m_nDriverOsdTop{30};
    std::atomic<int> m_nDriverOsdLeft{10};
    std::atomic<int> m_nLicenseNum{0};
    std::atomic<int> m_nLicenseNumOsdPos{0};
    std::atomic<int> m_nLicenseNumOsdTop{70};
    std::atomic<int> m_nLicenseNumOsdLeft{10};
    std::atomic<int> m_nAutoChk{1};
    std::atomic<int> m_nFilmMode{1};
    std::atomic<int> m_nWndNum{2};
    std::atomic<int> m_bRestart{0};
    std::atomic<int> m_bHandOff{0};
    std::atomic<int> m_nDxva2{1};

private:
    CString IniFile() const;
    int ReadInt(const wchar_t* section, const wchar_t* key, int def) const;
    CString ReadText(const wchar_t* section, const wchar_t* key, const wchar_t* def, int bufferChars) const;
    // The whole value, however long: a path cut short would name another folder.
    CString ReadWholeText(const wchar_t* section, const wchar_t* key) const;
    void WriteInt(const wchar_t* section, const wchar_t* key, int value);
    // One on-screen text position: its three members and their keys in [VIDEO].
    struct OsdMembers {
        std::atomic<int>& left;
        std::atomic<int>& top;
        std::atomic<int>& pos;
    };
    struct OsdKeys {
        const wchar_t* left;
        const wchar_t* top;
        const wchar_t* pos;
    };
    void StoreOsd(const OsdMembers& members, const OsdKeys& keys, int left, int top, int pos);
    void WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    CString EnsureOutputFolder(CString* pMember, const char* defaultKind, BOOL bCreate);
    void TakeStartPath(const wchar_t* commandLine);
    void CheckStartupRelations();

    mutable std::mutex m_lockText;
    CString m_strIniFile;
    CString m_strAppPath;
    CString m_strPath;
    CString m_strGpsPath;
    CString m_strLastFolder;
    CString m_strStartFolder;
    CString m_strStartFile;
    CString m_strExePath;
    std::set<int> m_setShield;

    mutable std::mutex m_lockPassword;
    std::string m_szAuthzFile;
    bool m_bPassword = false;
    authz::Entry m_szPassword{};
    std::vector<authz::Entry> m_vecPasswords;
};

// Splits a command line into its arguments. An argument in double quotes comes back exactly as the
// layer quoted it (blanks, quotes, backslashes and any other character kept); unquoted text is one
// argument up to a blank before a quote, trimmed of blanks. Empty and blank-only arguments are left out.
void SplitCommandLine(const wchar_t* text, std::vector<CString>* out);
