#include "LogFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "Utils.h"
#include "win/cstring.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/text.h"
#include "win/time.h"

namespace {

std::mutex g_instanceMutex;
CLogFile* g_instance = nullptr;

std::string Narrow(const std::wstring& s) { return winbase::WideToUtf8(s); }

// OpenOwnFile's answer for a name held by a file that is full or not ours.
constexpr int kNameTaken = -2;

// "YYYY-MM-DD hh-mm-ss" with the year as "%4d".
bool IsStamp(const std::wstring& s)
{
    if (s.size() != 19) return false;
    for (size_t i = 0; i < 19; ++i) {
        wchar_t c = s[i];
        bool digitPlace = !(i == 4 || i == 7 || i == 10 || i == 13 || i == 16);
        if (i == 0 && c == L' ') continue;  // %4d pads a short year with blanks
        if (digitPlace ? !(c >= L'0' && c <= L'9') : c != (i == 10 ? L' ' : L'-')) return false;
    }
    return true;
}

bool DosStampOf(const struct stat& st, WORD* date, WORD* time)
{
    int64_t v = static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100 +
                static_cast<int64_t>(winbase::kUnixEpochAsFileTime);
    FILETIME ft = winbase::U64ToFileTime(static_cast<ULONGLONG>(v < 0 ? 0 : v));
    FILETIME local;
    if (!FileTimeToLocalFileTime(&ft, &local)) return false;
    return FileTimeToDosDateTime(&local, date, time) != FALSE;
}

// A folder of this user's own, made 0700 with the missing folders above it; false when it is not
// safe to write into (a link, another user's, or open to others and not to be closed).
bool PrivateFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/') return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string above = path.substr(0, slash);
        if (::mkdir(above.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    const std::string folder = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

std::wstring CLogFile::UserLogDir()
{
    std::string base = winbase::UserBaseFolder("XDG_STATE_HOME", ".local/state");
    if (base.empty()) return std::wstring();
    if (base.back() != '/') base += '/';
    return winbase::Utf8ToWide(base + "korvane/Log/");
}

CLogFile::Environment CLogFile::Environment::Default()
{
    Environment e;
    e.programDir = GetAppPath();
    e.logDir = UserLogDir();
    e.programName = GetAppName();
    e.localTime = [](SYSTEMTIME* st) { GetLocalTime(st); };
    e.tickCount = [] { return GetTickCount(); };
    return e;
}

CLogFile* CLogFile::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new (std::nothrow) CLogFile(Environment::Default());
    return g_instance;
}

void CLogFile::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

CLogFile::CLogFile(Environment env) : m_env(std::move(env))
{
    if (!m_env.localTime) m_env.localTime = [](SYSTEMTIME* st) { GetLocalTime(st); };
    if (!m_env.tickCount) m_env.tickCount = [] { return GetTickCount(); };
    if (!m_env.programDir.empty() && m_env.programDir.back() != L'/') m_env.programDir += L'/';
    m_szLogDir = m_env.logDir.empty() ? m_env.programDir + L"Log/" : m_env.logDir;
    if (!m_szLogDir.empty() && m_szLogDir.back() != L'/') m_szLogDir += L'/';
    m_env.localTime(&m_stOpen);
    m_stNow = m_stOpen;
    m_dwConfigTick = m_env.tickCount();
    ReadConfig();
}

CLogFile::~CLogFile() { Close(); }

void CLogFile::Close()
{
    CAutoLock lock(&m_lock);
    if (m_fd >= 0) close(m_fd);  // also drops this instance's hold on the file
    m_fd = -1;
}

void CLogFile::SetModuleName(const wchar_t* name)
{
    CAutoLock lock(&m_lock);
    std::wstring n = name ? name : L"";
    if (n.size() > MAX_PATH - 1) n.resize(MAX_PATH - 1);
    // The name becomes part of a file name: it must not lead out of the log folder.
    for (auto& c : n)
        if (c == L'/' || c == L'\\') c = L'_';
    m_szModule = n;
}

int CLogFile::GetLevel() const
{
    CAutoLock lock(&m_lock);
    return m_nLevel;
}

int CLogFile::GetSizeMB() const
{
    CAutoLock lock(&m_lock);
    return m_nSizeMB;
}

std::wstring CLogFile::GetFileName() const
{
    CAutoLock lock(&m_lock);
    return m_szFileName;
}

std::wstring CLogFile::GetLogDir() const { return m_szLogDir; }

void CLogFile::ReadConfig()
{
    CAutoLock lock(&m_lock);
    m_szIniPath = m_env.programDir + L"LOG.INI";
    m_nLevel = static_cast<int>(GetPrivateProfileIntW(L"LOG", L"LEVEL", 2, m_szIniPath.c_str()));
    int size = static_cast<int>(GetPrivateProfileIntW(L"LOG", L"SIZE", 5, m_szIniPath.c_str()));
    m_nSizeMB = (size < 6 || size > 1024) ? 5 : size;
}

std::wstring CLogFile::MakeFileName()
{
    m_env.localTime(&m_stNow);
    const SYSTEMTIME& o = m_stOpen;
    const SYSTEMTIME& n = m_stNow;
    return winbase::FormatWide(L"%s%s----%s----%4d-%02d-%02d %02d-%02d-%02d----%4d-%02d-%02d %02d-%02d-%02d.log",
                               m_szLogDir.c_str(), m_env.programName.c_str(), m_szModule.c_str(), o.wYear, o.wMonth,
                               o.wDay, o.wHour, o.wMinute, o.wSecond, n.wYear, n.wMonth, n.wDay, n.wHour, n.wMinute,
                               n.wSecond);
}

bool CLogFile::IsOwnLogName(const std::wstring& name) const
{
    const std::wstring prefix = m_env.programName + L"----";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, L".log") != 0) return false;
    std::wstring rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    // Optional "_<n>" of a second file in the same second.
    size_t us = rest.rfind(L'_');
    if (us != std::wstring::npos && us + 1 < rest.size() &&
        std::all_of(rest.begin() + static_cast<long>(us) + 1, rest.end(),
                    [](wchar_t c) { return c >= L'0' && c <= L'9'; }) &&
        rest.size() - us - 1 <= 6 && us >= 19) {
        rest.resize(us);
    }
    // <module>----<stamp>----<stamp>
    const size_t tail = 4 + 19 + 4 + 19;
    if (rest.size() <= tail) return false;
    size_t m = rest.size() - tail;
    return rest.compare(m, 4, L"----") == 0 && IsStamp(rest.substr(m + 4, 19)) &&
           rest.compare(m + 23, 4, L"----") == 0 && IsStamp(rest.substr(m + 27, 19));
}

bool CLogFile::CollectFiles(int dirFd, const std::wstring& folder, std::vector<FileItem>* items, uint64_t* total)
{
    *total = 0;
    bool complete = true;
    DWORD start = m_env.tickCount();
    const int listFd = ::dup(dirFd);
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return true;
    }
    while (struct dirent* ent = readdir(d)) {
        std::wstring name = winbase::Utf8ToWide(ent->d_name);
        if (!IsOwnLogName(name)) continue;
        // Measuring is bounded in time; what is not measured is left alone this time.
        if (IsTimeOutAt(start, m_env.tickCount(), kMeasureLimitMs)) {
            complete = false;
            break;
        }
        struct stat st;
        if (fstatat(dirFd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A file of another user in a folder we share is theirs, whatever its name.
        if (st.st_uid != ::geteuid()) continue;
        FileItem item;
        item.path = folder + name;
        item.name = ent->d_name;
        item.size = static_cast<uint64_t>(st.st_size);
        DosStampOf(st, &item.dosDate, &item.dosTime);
        *total += item.size;
        items->push_back(std::move(item));
    }
    closedir(d);
    std::stable_sort(items->begin(), items->end(), [](const FileItem& a, const FileItem& b) {
        if (a.dosDate != b.dosDate) return a.dosDate < b.dosDate;
        if (a.dosTime != b.dosTime) return a.dosTime < b.dosTime;
        return a.path < b.path;  // names carry the open time: a stable order within two seconds
    });
    return complete;
}

void CLogFile::DeleteOldFiles(const std::wstring& folderIn, int budgetMB, bool noTimeLimit)
{
    std::wstring folder = folderIn;
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    // Only a folder of this user's own is cleaned, and only through the folder opened here: a link
    // in its place (to a shared folder, say) is not followed, and a folder swapped in later is not
    // the one whose files are removed.
    const std::string dir = Narrow(folder);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) return;
    struct stat dst;
    if (::fstat(dfd, &dst) != 0 || dst.st_uid != ::geteuid()) {
        ::close(dfd);
        return;
    }
    std::vector<FileItem> items;
    uint64_t total = 0;
    CollectFiles(dfd, folder, &items, &total);
    const uint64_t budget = static_cast<uint64_t>(budgetMB > 0 ? budgetMB : 0) << 20;
    DWORD start = m_env.tickCount();
    for (const FileItem& item : items) {
        if (total < budget) break;
        if (!noTimeLimit && IsTimeOutAt(start, m_env.tickCount(), kDeleteLimitMs)) break;
        int fd = ::openat(dfd, item.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            // Another running instance holds its current file locked: leave that one alone.
            flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        bool removed = ::unlinkat(dfd, item.name.c_str(), 0) == 0;
        ::close(fd);
        if (removed) total -= item.size;
    }
    ::close(dfd);
}

bool CLogFile::Open()
{
    if (m_fd >= 0) return true;
    // The folder is checked before anything in it is cleaned or written.
    if (!PrivateFolder(Narrow(m_szLogDir))) return false;
    if (m_bCleanOnOpen) DeleteOldFiles(m_szLogDir, m_nSizeMB, false);
    m_env.localTime(&m_stOpen);
    std::wstring base = MakeFileName();
    // A name that is taken by a full file (a rotation within the same second) or by something not
    // ours is passed over for the next free "_<n>" name.
    std::wstring name = base;
    int fd = OpenOwnFile(name);
    for (int n = 2; fd == kNameTaken && n < 1000; ++n) {
        name = base.substr(0, base.size() - 4) + L"_" + std::to_wstring(n) + L".log";
        fd = OpenOwnFile(name);
    }
    if (fd < 0) return false;
    flock(fd, LOCK_SH | LOCK_NB);  // marks the file as in use for other instances' housekeeping
    struct stat st;
    m_nWritten = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    m_fd = fd;
    m_szFileName = name;
    return true;
}

int CLogFile::OpenOwnFile(const std::wstring& name) const
{
    const std::string path = Narrow(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
    // There already: not opened through a link, and without waiting on a pipe or a device.
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP || errno == ENXIO || errno == EACCES || errno == EISDIR ? kNameTaken : -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        static_cast<uint64_t>(st.st_size) > kMaxFileSize || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        ::close(fd);
        return kNameTaken;
    }
    return fd;
}

void CLogFile::WriteLine(const wchar_t* message)
{
    if (m_fd < 0 && !Open()) return;
    if (m_nWritten > kMaxFileSize) {
        close(m_fd);
        m_fd = -1;
        if (!Open()) return;
    }
    SYSTEMTIME now;
    m_env.localTime(&now);
    std::string prefix = winbase::FormatNarrow("%04d-%02d-%02d   %02d:%02d:%02d   ", now.wYear, now.wMonth, now.wDay,
                                               now.wHour, now.wMinute, now.wSecond);
    // One call is one line: control characters (a file name's line break) are written escaped. The
    // whole line, its end included, stays within the line buffer.
    const std::string text = winbase::EscapeControlChars(winbase::WideToUtf8(message ? message : L""),
                                                         kLineBufferSize - 1 - prefix.size() - 2);
    std::string line = prefix + text + "\r\n";
    size_t off = 0;
    while (off < line.size()) {
        ssize_t w = write(m_fd, line.data() + off, line.size() - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        off += static_cast<size_t>(w);
    }
    m_nWritten += off;
}

int CLogFile::WriteLogV(int level, const wchar_t* format, va_list args)
{
    CAutoLock lock(&m_lock);
    DWORD now = m_env.tickCount();
    if (IsTimeOutAt(m_dwConfigTick, now, kConfigIntervalMs)) {
        ReadConfig();
        m_dwConfigTick = now;
    }
    if (level >= m_nLevel) {
        std::wstring message = winbase::FormatWideV(format ? format : L"", args);
        if (message.size() > static_cast<size_t>(kLineBufferSize - 1)) message.resize(kLineBufferSize - 1);
        WriteLine(message.c_str());
    }
    return level;
}

int CLogFile::WriteLog(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int r = WriteLogV(level, format, args);
    va_end(args);
    return r;
}
