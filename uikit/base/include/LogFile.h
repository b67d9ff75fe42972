// The process-wide rotating log file.
//
// Files go to the user's own log folder, $XDG_STATE_HOME/korvane/Log/ (default
// ~/.local/state/korvane/Log/, made 0700; a folder that is a link, or another user's, or open to
// others and not ours to close, takes no log), named
//   <program name>----<module>----<open time>----<name time>.log
// (times as "YYYY-MM-DD hh-mm-ss"; a second file made in the same second gets "_2", "_3", ... before
// ".log"). A file past 1 MiB is closed and a new one opened. Before each open, the oldest log files of
// this program are deleted until the folder's logs fit the budget of LOG.INI [LOG] SIZE MiB; files
// held open by another process are left alone. LOG.INI (beside the program) [LOG] LEVEL is the
// lowest level written; the settings are read again every minute.
//
// A file is made 0600 and exclusively, never through a link. A file of the name that is already
// there is appended to only when it is ours: a regular file of this user with no other link;
// otherwise the next "_<n>" name is taken.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win/types.h"
#include "ThreadBase.h"

class CLogFile {
public:
    // What the writer takes from its surroundings; tests replace it.
    struct Environment {
        std::wstring programDir;   // with trailing '/'; LOG.INI here
        std::wstring logDir;       // the log folder; empty: programDir + "Log/"
        std::wstring programName;  // program file name without folder and extension
        std::function<void(SYSTEMTIME*)> localTime;
        std::function<DWORD()> tickCount;
        static Environment Default();
    };

    // One item of the housekeeping list.
    struct FileItem {
        std::wstring path;
        std::string name;  // in the folder, as its bytes
        uint64_t size = 0;
        WORD dosDate = 0;
        WORD dosTime = 0;
    };

    static constexpr uint32_t kMaxFileSize = 1048576;
    static constexpr int kLineBufferSize = 10240;
    static constexpr DWORD kConfigIntervalMs = 60000;
    static constexpr DWORD kMeasureLimitMs = 1000;
    static constexpr DWORD kDeleteLimitMs = 3000;

    // The process-wide writer, made on the first call.
    static CLogFile* GetInstance();
    // The user's log folder, with trailing '/': $XDG_STATE_HOME/korvane/Log/ or
    // ~/.local/state/korvane/Log/; empty when neither is known.
    static std::wstring UserLogDir();
    static void ReleaseInstance();

    explicit CLogFile(Environment env);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    void SetModuleName(const wchar_t* name);
    // Writes the formatted line when level >= the configured level; returns level.
    int WriteLog(int level, const wchar_t* format, ...);
    int WriteLogV(int level, const wchar_t* format, va_list args);
    void Close();

    // Inspection for tests and diagnostics.
    int GetLevel() const;
    int GetSizeMB() const;
    std::wstring GetFileName() const;
    std::wstring GetLogDir() const;

    // Housekeeping of one folder: deletes this program's oldest log files until the total is below
    // budgetMB MiB; stops after kDeleteLimitMs unless noTimeLimit.
    void DeleteOldFiles(const std::wstring& folder, int budgetMB, bool noTimeLimit);
    // True when the file name (without folder) is a log file name of this program.
    bool IsOwnLogName(const std::wstring& name) const;

private:
    void ReadConfig();
    bool Open();
    int OpenOwnFile(const std::wstring& name) const;
    void WriteLine(const wchar_t* message);
    std::wstring MakeFileName();
    bool CollectFiles(int dirFd, const std::wstring& folder, std::vector<FileItem>* items, uint64_t* total);

    Environment m_env;
    mutable CMutexLock m_lock;
    std::wstring m_szIniPath;
    int m_nSizeMB = 5;
    int m_nLevel = 2;
    std::wstring m_szLogDir;
    std::wstring m_szFileName;
    SYSTEMTIME m_stOpen{};
    SYSTEMTIME m_stNow{};
    uint64_t m_nWritten = 0;
    int m_fd = -1;
    std::wstring m_szModule = L"unknow";
    DWORD m_dwConfigTick = 0;
    bool m_bCleanOnOpen = true;
};

#define LOG_LEVEL_INFO 2
// The program's log call: level 2, printf-style wide format.
#define WRITE_LOG(fmt, ...)                                                                                            \
    do {                                                                                                               \
        if (CLogFile* pLog__ = CLogFile::GetInstance())                                                                \
            pLog__->WriteLog(LOG_LEVEL_INFO, fmt __VA_OPT__(, ) __VA_ARGS__);                                          \
    } while (0)
