#include "win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "handles.h"
#include "win/cstring.h"
#include "win/error.h"
#include "win/text.h"
#include "win/sync.h"
#include "win/time.h"

namespace {

using winbase::KernelObject;

std::string Narrow(LPCWSTR s) { return winbase::WideToUtf8(s ? s : L""); }

bool SetErrno(int err)
{
    SetLastError(ErrorFromErrno(err));
    return false;
}

FILETIME ToFileTime(const struct timespec& ts)
{
    int64_t v = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 +
                static_cast<int64_t>(winbase::kUnixEpochAsFileTime);
    return winbase::U64ToFileTime(static_cast<ULONGLONG>(v < 0 ? 0 : v));
}

DWORD AttributesOf(const struct stat& st, const std::string& name)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        a |= FILE_ATTRIBUTE_DEVICE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    return a;
}

std::string BaseName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

struct FoundEntry {
    std::wstring name;
    std::wstring folded;
    struct stat st;
};

class FindState : public KernelObject {
public:
    FindState() : KernelObject(Kind::Find) {}
    std::mutex m;
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

bool MatchFrom(const wchar_t* p, const wchar_t* n)
{
    // Iterative '*' matching with one backtrack point: linear in practice, no recursion blow-up.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*n) {
        if (*p == L'*') {
            star = p++;
            resume = n;
        } else if (*p == L'?' || (*p && winbase::ToLowerChar(*p) == winbase::ToLowerChar(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == L'*')
        ++p;
    return *p == 0;
}

template <typename Data> void FillCommon(const FoundEntry& e, Data* d)
{
    std::memset(d, 0, sizeof(*d));
    std::string narrowName = winbase::WideToUtf8(e.name);
    d->dwFileAttributes = AttributesOf(e.st, narrowName);
    d->ftCreationTime = ToFileTime(e.st.st_ctim);
    d->ftLastAccessTime = ToFileTime(e.st.st_atim);
    d->ftLastWriteTime = ToFileTime(e.st.st_mtim);
    if (!S_ISDIR(e.st.st_mode)) {
        uint64_t size = static_cast<uint64_t>(e.st.st_size);
        d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        d->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    }
}

void Fill(const FoundEntry& e, WIN32_FIND_DATAW* d)
{
    FillCommon(e, d);
    wcsncpy(d->cFileName, e.name.c_str(), MAX_PATH - 1);
}

bool Fill(const FoundEntry& e, WIN32_FIND_DATAA* d)
{
    FillCommon(e, d);
    std::string n = winbase::WideToUtf8(e.name);
    if (n.size() >= MAX_PATH) return false;
    std::memcpy(d->cFileName, n.c_str(), n.size() + 1);
    return true;
}

template <typename Data> bool NextInto(FindState& s, Data* d)
{
    std::lock_guard<std::mutex> lock(s.m);
    while (s.next < s.entries.size()) {
        const FoundEntry& e = s.entries[s.next++];
        if constexpr (std::is_same_v<Data, WIN32_FIND_DATAA>) {
            if (!Fill(e, d)) continue;
        } else {
            Fill(e, d);
        }
        return true;
    }
    return false;
}

std::shared_ptr<FindState> StartFind(LPCWSTR pattern)
{
    if (!pattern || !*pattern) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring pat(pattern);
    // Only '/' separates: a backslash in a listed folder's name must not become a way out of it.
    size_t sep = pat.find_last_of(L'/');
    std::wstring dir = sep == std::wstring::npos ? L"." : pat.substr(0, sep + 1);
    std::wstring spec = sep == std::wstring::npos ? pat : pat.substr(sep + 1);
    if (spec.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string ndir = winbase::WideToUtf8(dir);
    DIR* d = opendir(ndir.c_str());
    if (!d) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return nullptr;
    }
    auto state = std::make_shared<FindState>();
    int dfd = dirfd(d);
    while (struct dirent* ent = readdir(d)) {
        if (!std::strcmp(ent->d_name, ".") || !std::strcmp(ent->d_name, "..")) continue;
        std::wstring name = winbase::Utf8ToWide(ent->d_name);
        if (name.size() >= MAX_PATH) continue;
        if (!WildcardMatch(spec.c_str(), name.c_str())) continue;
        FoundEntry e;
        if (fstatat(dfd, ent->d_name, &e.st, 0) != 0 && fstatat(dfd, ent->d_name, &e.st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        e.name = std::move(name);
        e.folded = e.name;
        for (auto& c : e.folded)
            c = winbase::ToLowerChar(c);
        state->entries.push_back(std::move(e));
    }
    closedir(d);
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::sort(state->entries.begin(), state->entries.end(), [](const FoundEntry& a, const FoundEntry& b) {
        if (a.folded != b.folded) return a.folded < b.folded;
        return a.name < b.name;
    });
    return state;
}

}  // namespace

bool WildcardMatch(LPCWSTR pattern, LPCWSTR name)
{
    if (!pattern || !name) return false;
    if (MatchFrom(pattern, name)) return true;
    // "x.*" also matches "x": the dot part may be absent ("*.*" matches every name).
    size_t n = std::wcslen(pattern);
    if (n >= 2 && pattern[n - 2] == L'.' && pattern[n - 1] == L'*' && !std::wcschr(name, L'.')) {
        std::wstring shorter(pattern, n - 2);
        return MatchFrom(shorter.c_str(), name);
    }
    return false;
}

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto s = StartFind(lpFileName);
    if (!s || !NextInto(*s, data)) {
        if (s) SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return winbase::RegisterHandle(s);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA data)
{
    if (!data || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring w = winbase::Utf8ToWide(lpFileName);
    auto s = StartFind(w.c_str());
    if (!s || !NextInto(*s, data)) {
        if (s) SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return winbase::RegisterHandle(s);
}

namespace {
template <typename Data> BOOL FindNextInto(HANDLE h, Data* data)
{
    auto s = winbase::LookupAs<FindState>(h, KernelObject::Kind::Find);
    if (!s || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!NextInto(*s, data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}
}  // namespace

BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) { return FindNextInto(h, data); }

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) { return FindNextInto(h, data); }

BOOL FindClose(HANDLE h)
{
    if (!winbase::LookupAs<FindState>(h, KernelObject::Kind::Find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(h);
}

DWORD GetFileAttributesA(LPCSTR path)
{
    struct stat st;
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (stat(path, &st) != 0) {
        SetErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st, BaseName(path));
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileAttributesA(Narrow(path).c_str());
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES)
{
    if (!path || !*path) return SetErrno(EINVAL);
    if (mkdir(path, 0777) != 0) return SetErrno(errno);
    return TRUE;
}
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES a)
{
    return path ? CreateDirectoryA(Narrow(path).c_str(), a) : SetErrno(EINVAL);
}

BOOL RemoveDirectoryA(LPCSTR path)
{
    if (!path || rmdir(path) != 0) return SetErrno(path ? errno : EINVAL);
    return TRUE;
}
BOOL RemoveDirectoryW(LPCWSTR path) { return path ? RemoveDirectoryA(Narrow(path).c_str()) : SetErrno(EINVAL); }

BOOL DeleteFileA(LPCSTR path)
{
    struct stat st;
    if (!path) return SetErrno(EINVAL);
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return SetErrno(EACCES);  // folders are not files
    if (unlink(path) != 0) return SetErrno(errno);
    return TRUE;
}
BOOL DeleteFileW(LPCWSTR path) { return path ? DeleteFileA(Narrow(path).c_str()) : SetErrno(EINVAL); }

namespace {
// Copies src through the atomic writer: dst is whole or as it was; with failIfExists a dst that
// appeared meanwhile is kept.
bool CopyFileImpl(const std::string& src, const std::string& dst, bool failIfExists)
{
    struct stat st;
    if (stat(src.c_str(), &st) != 0) return SetErrno(errno);
    if (S_ISDIR(st.st_mode)) return SetErrno(EACCES);
    struct stat dstSt;
    if (stat(dst.c_str(), &dstSt) == 0) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
        if (dstSt.st_dev == st.st_dev && dstSt.st_ino == st.st_ino) return true;  // same file
        if (S_ISDIR(dstSt.st_mode)) return SetErrno(EACCES);
    }
    int in = winbase::OpenRegularFile(src.c_str());
    if (in < 0) return SetErrno(errno);
    const auto copy = [in](int out) {
        std::vector<char> buf(1 << 16);
        for (;;) {
            const ssize_t n = read(in, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!winbase::WriteAll(out, buf.data(), static_cast<size_t>(n))) return false;
        }
    };
    const bool ok = winbase::WriteFileAtomic(dst, st.st_mode & 07777, copy, failIfExists);
    const int err = errno;
    close(in);
    if (!ok && failIfExists && err == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    return ok || SetErrno(err);
}
}  // namespace

BOOL CopyFileA(LPCSTR src, LPCSTR dst, BOOL bFailIfExists)
{
    if (!src || !dst) return SetErrno(EINVAL);
    return CopyFileImpl(src, dst, bFailIfExists != FALSE) ? TRUE : FALSE;
}
BOOL CopyFileW(LPCWSTR src, LPCWSTR dst, BOOL bFailIfExists)
{
    if (!src || !dst) return SetErrno(EINVAL);
    return CopyFileImpl(Narrow(src), Narrow(dst), bFailIfExists != FALSE) ? TRUE : FALSE;
}

BOOL MoveFileA(LPCSTR src, LPCSTR dst)
{
    if (!src || !dst) return SetErrno(EINVAL);
    struct stat st;
    if (lstat(src, &st) != 0) return SetErrno(errno);
    if (lstat(dst, &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(src, dst) == 0) return TRUE;
    if (errno != EXDEV) return SetErrno(errno);
    // Another file system: copy, then remove the original only once the copy is complete.
    if (S_ISDIR(st.st_mode)) return SetErrno(EXDEV);
    if (!CopyFileImpl(src, dst, true)) return FALSE;
    if (unlink(src) != 0) return SetErrno(errno);
    return TRUE;
}
BOOL MoveFileW(LPCWSTR src, LPCWSTR dst)
{
    if (!src || !dst) return SetErrno(EINVAL);
    return MoveFileA(Narrow(src).c_str(), Narrow(dst).c_str());
}

BOOL PathFileExistsA(LPCSTR path) { return path && *path && access(path, F_OK) == 0 ? TRUE : FALSE; }
BOOL PathFileExistsW(LPCWSTR path) { return path ? PathFileExistsA(Narrow(path).c_str()) : FALSE; }

BOOL GetFileSizeByPathA(LPCSTR path, ULONGLONG* size)
{
    struct stat st;
    if (!path || !size) return SetErrno(EINVAL);
    if (stat(path, &st) != 0) return SetErrno(errno);
    if (S_ISDIR(st.st_mode)) return SetErrno(EISDIR);
    *size = static_cast<ULONGLONG>(st.st_size);
    return TRUE;
}
BOOL GetFileSizeByPathW(LPCWSTR path, ULONGLONG* size)
{
    return path ? GetFileSizeByPathA(Narrow(path).c_str(), size) : SetErrno(EINVAL);
}

int winbase::OpenRegularFile(const char* path, struct stat* opened)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking, so that a named pipe without a writer does not hold the caller here.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // O_NONBLOCK is the only status flag the open set: clearing them all leaves a blocking
    // descriptor without asking for the flags first (a search opens thousands of files).
    if (fcntl(fd, F_SETFL, 0) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (opened) *opened = st;
    return fd;
}

bool winbase::ReadRegularFile(const char* path, size_t maxBytes, std::string* out, struct stat* opened)
{
    out->clear();
    int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : static_cast<uint64_t>(st.st_size) > maxBytes ? EFBIG : 0;
    if (opened) *opened = st;
    if (err != 0) {
        close(fd);
        errno = err;
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            errno = err;
            return false;
        }
        if (r == 0) break;
        // The file may grow while it is read: the limit holds for what is read, not only the size.
        if (out->size() + static_cast<size_t>(r) > maxBytes) {
            close(fd);
            out->clear();
            errno = EFBIG;
            return false;
        }
        out->append(buf, static_cast<size_t>(r));
    }
    close(fd);
    return true;
}

bool winbase::WriteAll(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

unsigned winbase::ModeUnderUmask(unsigned mode)
{
    // The kernel reports the umask without changing it, so no other thread sees a changed one.
    unsigned mask = 022;
    std::string status;
    if (ReadRegularFile("/proc/self/status", 1 << 16, &status)) {
        const size_t at = status.find("\nUmask:");
        if (at != std::string::npos) mask = static_cast<unsigned>(std::strtoul(status.c_str() + at + 7, nullptr, 8));
    }
    return mode & ~mask & 07777;
}

namespace {

std::atomic<bool> g_unnamedTemporaries{true};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the unnamed file open at fd the name path; fails with EEXIST where path exists. Through
// /proc, which any user may do; AT_EMPTY_PATH, which needs a capability, where /proc is missing.
int LinkUnnamed(int fd, const std::string& path)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT || access(proc.c_str(), F_OK) == 0) return -1;
    return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
}

constexpr const char kTempMark[] = ".korvane-";
constexpr size_t kTempRandom = 6;

// The template of a named temporary file beside path: ".NAME.korvane-PID-XXXXXX". Hidden and
// marked as ours, so that the next writer in the folder knows it for one (see
// RemoveTemporariesOfEndedWriters); NAME is cut, at a character's start, where the whole would be
// longer than a name may be.
std::string TemporaryTemplate(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string tail = kTempMark + std::to_string(getpid()) + "-" + std::string(kTempRandom, 'X');
    constexpr size_t kNameMax = 255;
    if (1 + name.size() + tail.size() > kNameMax) {
        size_t cut = kNameMax - 1 - tail.size();
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return folder + "." + name + tail;
}

// The writer's process id in a name TemporaryTemplate makes; 0 for any other name.
pid_t TemporaryWriter(std::string_view name)
{
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    const std::string_view mark(kTempMark, sizeof kTempMark - 1);
    if (name.size() < 2 + mark.size() + 2 + kTempRandom || name[0] != '.') return 0;
    for (size_t i = name.size() - kTempRandom; i < name.size(); ++i)
        if (!alnum(name[i])) return 0;
    const size_t digitsEnd = name.size() - kTempRandom - 1;
    if (name[digitsEnd] != '-') return 0;
    size_t at = digitsEnd;
    long long pid = 0;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9' && digitsEnd - at < 10)
        --at;
    for (size_t i = at; i < digitsEnd; ++i)
        pid = pid * 10 + (name[i] - '0');
    if (at == digitsEnd || pid <= 0 || pid > INT_MAX || at < 2 + mark.size() ||
        name.substr(at - mark.size(), mark.size()) != mark)
        return 0;
    return static_cast<pid_t>(pid);
}

// A free name beside path for the moment between the link and the rename: a temporary file's name.
std::string SiblingName(const std::string& path, unsigned attempt)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kTempRandom] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>((static_cast<unsigned>(getpid()) >> i) + attempt * 7 + i);
    std::string name = TemporaryTemplate(path);
    for (size_t i = 0; i < kTempRandom; ++i)
        name[name.size() - kTempRandom + i] = kChars[random[i] % (sizeof kChars - 1)];
    return name;
}

// Removes the named temporary files in folder whose writers are gone. A writer holds its file's
// lock while it has the file, and the kernel drops the lock however the writer ends; a file is
// also kept while a process with the writer's id lives, since a writer takes the lock just after it
// made the file (a process that took a dead writer's id keeps its file until it ends too). Only
// regular files of this user with a temporary file's name, opened without following a link and
// removed only while the name is still the file that was found free.
void RemoveTemporariesOfEndedWriters(const std::string& folder)
{
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int listFd = dirFd >= 0 ? dup(dirFd) : -1;
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (d == nullptr) {
        if (listFd >= 0) close(listFd);
        if (dirFd >= 0) close(dirFd);
        return;
    }
    std::vector<std::string> names;
    while (const struct dirent* ent = readdir(d)) {
        const pid_t writer = TemporaryWriter(ent->d_name);
        if (writer != 0 && kill(writer, 0) != 0 && errno == ESRCH) names.emplace_back(ent->d_name);
    }
    closedir(d);
    for (const std::string& name : names) {
        struct stat found {};
        if (fstatat(dirFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode) ||
            found.st_uid != geteuid())
            continue;
        const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat now {};
        if (fstat(fd, &opened) == 0 && opened.st_dev == found.st_dev && opened.st_ino == found.st_ino &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
            unlinkat(dirFd, name.c_str(), 0);
        close(fd);
    }
    close(dirFd);
}

}  // namespace

bool winbase::SetUnnamedTemporariesForTest(bool on) { return g_unnamedTemporaries.exchange(on); }

winbase::AtomicFile::~AtomicFile() { Discard(); }

bool winbase::AtomicFile::Open(const std::string& path, unsigned mode)
{
    Discard();
    if (path.empty() || path.back() == '/') {
        errno = EINVAL;
        return false;
    }
    RemoveTemporariesOfEndedWriters(FolderOf(path));
    // A file without a name vanishes with the process however it ends; a named one only where the
    // file system has no unnamed files (FAT, network file systems).
    int fd = -1;
    // It is named at commit through /proc: without /proc only a privileged process could.
    if (g_unnamedTemporaries && (access("/proc/self/fd", X_OK) == 0 || geteuid() == 0))
        fd = open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::string tmp;
    if (fd < 0) {
        tmp = TemporaryTemplate(path);
        fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) return false;
    }
    // Held as long as this writer has the file, also once it is named at commit.
    flock(fd, LOCK_EX | LOCK_NB);
    // Made 0600; a file system without modes (a FAT stick) refuses the change and keeps that.
    fchmod(fd, static_cast<mode_t>(mode & 07777));
    m_path = path;
    m_tmp = std::move(tmp);
    m_fd = fd;
    return true;
}

void winbase::AtomicFile::Discard()
{
    if (m_fd < 0) return;
    const int err = errno;
    // Removed while still locked: nobody else removes it meanwhile.
    if (!m_tmp.empty()) unlink(m_tmp.c_str());
    close(m_fd);
    m_fd = -1;
    m_tmp.clear();
    m_path.clear();
    errno = err;
}

bool winbase::AtomicFile::Commit(bool noReplace, int (*renameFn)(const char*, const char*))
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    const std::string path = std::move(m_path);
    std::string tmp = std::move(m_tmp);
    m_path.clear();
    m_tmp.clear();
    bool ok = fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (ok && tmp.empty()) {
        if (noReplace) {
            // A link fails where path exists, so a file that appeared meanwhile is kept too.
            ok = LinkUnnamed(fd, path) == 0;
        } else {
            // No call replaces a name with an unnamed file: it gets a name of its own for the
            // moment of the rename.
            for (unsigned attempt = 0; attempt < 100; ++attempt) {
                tmp = SiblingName(path, attempt);
                ok = LinkUnnamed(fd, tmp) == 0;
                if (ok || errno != EEXIST) break;
            }
            if (!ok) tmp.clear();
        }
        if (!ok) err = errno;
    }
    // The lock goes with the last descriptor of the open file: a copy keeps it until the named
    // file is in place, so that no other writer takes it for a stale one meanwhile.
    const int lockFd = tmp.empty() ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (close(fd) != 0 && ok && !tmp.empty()) {
        ok = false;
        err = errno;
    }
    if (ok && !tmp.empty()) {
        int placed;
        if (noReplace) {
            placed = link(tmp.c_str(), path.c_str());
            // A file system without hard links (FAT) may still rename without replacing.
            if (placed != 0 && (errno == EPERM || errno == EOPNOTSUPP))
                placed = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        } else {
            placed = (renameFn ? renameFn : &::rename)(tmp.c_str(), path.c_str());
        }
        if (placed != 0) {
            ok = false;
            err = errno;
        } else if (noReplace) {
            unlink(tmp.c_str());  // gone already after a rename
        }
    }
    if (!ok && !tmp.empty()) unlink(tmp.c_str());
    if (lockFd >= 0) close(lockFd);
    if (!ok) {
        errno = err;
        return false;
    }
    // The new name itself is only durable once the folder is on disk; some file systems cannot
    // flush a folder, and the file is in place either way.
    const int dirfd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        fsync(dirfd);
        close(dirfd);
    }
    return true;
}

bool winbase::WriteFileAtomic(const std::string& path, unsigned mode, const std::function<bool(int fd)>& write,
                              bool noReplace, int (*renameFn)(const char*, const char*))
{
    AtomicFile file;
    if (!file.Open(path, mode)) return false;
    bool ok = true;
    try {
        ok = !write || write(file.Fd());
    } catch (...) {
        ok = false;
        errno = ENOMEM;
    }
    if (!ok) {
        file.Discard();
        return false;
    }
    return file.Commit(noReplace, renameFn);
}

bool winbase::WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode,
                              int (*renameFn)(const char*, const char*))
{
    return WriteFileAtomic(
        path, mode, [data](int fd) { return WriteAll(fd, data.data(), data.size()); }, false, renameFn);
}

std::string winbase::LinkTarget(const std::string& path)
{
    std::string target = path;
    struct stat st;
    // A chain of links too long to follow gives the link named, as a loop would never end.
    for (int hops = 0; lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
        std::string link(PATH_MAX, '\0');
        const ssize_t n = hops < 40 ? readlink(target.c_str(), link.data(), link.size()) : -1;
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return path;
        link.resize(static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    return target;
}

bool winbase::AtomicFile::OpenDocument(const std::string& path)
{
    if (path.empty()) {
        errno = EINVAL;
        return false;
    }
    const std::string target = LinkTarget(path);
    struct stat st;
    unsigned mode = ModeUnderUmask(0666);
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        if (access(target.c_str(), W_OK) != 0) return false;
        mode = st.st_mode & 0777;
    }
    return Open(target, mode);
}

bool winbase::SaveDocument(const std::string& path, std::string_view data)
{
    AtomicFile file;
    return file.OpenDocument(path) && WriteAll(file.Fd(), data.data(), data.size()) && file.Commit();
}

std::string winbase::HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int err;
    while ((err = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (err != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
    return found->pw_dir;
}

bool winbase::MakePrivateFolders(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (part.back() == '/') continue;
        // The umask may take bits from the mode mkdir is given; a folder made here gets them back.
        // A folder above that exists may still refuse a mkdir with another error (a read-only or
        // automounted one): what counts is whether path is a folder in the end.
        if (mkdir(part.c_str(), 0700) == 0) chmod(part.c_str(), 0700);
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string winbase::UserBaseFolder(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + underHome;
}

void winbase::MakeUserBaseFolders()
{
    static constexpr std::pair<const char*, const char*> kBases[] = {{"XDG_CONFIG_HOME", ".config"},
                                                                     {"XDG_CACHE_HOME", ".cache"},
                                                                     {"XDG_DATA_HOME", ".local/share"},
                                                                     {"XDG_STATE_HOME", ".local/state"}};
    for (const auto& [variable, underHome] : kBases)
        if (const std::string folder = UserBaseFolder(variable, underHome); !folder.empty()) MakePrivateFolders(folder);
}

// ---- the private temporary folder ----

namespace {

std::mutex g_tempMutex;
std::string g_tempDir;  // with trailing '/'
pid_t g_tempOwner = 0;
// The folder's lock, held as long as the process lives: the kernel drops it however the process
// ends, so a folder nobody holds belongs to a run that is gone.
int g_tempLockFd = -1;

constexpr const char kTempPrefix[] = "korvane-";
std::string g_tempRoot;  // the user's cache folder of the program, when the folder is made in it

void RemoveTempDir()
{
    if (g_tempOwner != getpid() || g_tempDir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_tempDir, ec);
    if (g_tempRoot.empty()) return;
    // The cache folder goes too when no other run has its folder there; under the folder's lock, so
    // a run making its folder meanwhile keeps it (and one that finds it gone makes it again).
    const int rootFd = open(g_tempRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0) return;
    while (flock(rootFd, LOCK_EX) != 0 && errno == EINTR) {}
    rmdir(g_tempRoot.c_str());
    close(rootFd);
}

// Removes the folders that runs killed or crashed left in root (ours, opened as rootFd). Only
// folders of ours with the name a run gives its folder, and only when no live run holds its lock.
void RemoveFoldersOfEndedRuns(const std::string& root, int rootFd)
{
    const int listFd = dup(rootFd);
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (d == nullptr) {
        if (listFd >= 0) close(listFd);
        return;
    }
    std::vector<std::string> ended;
    while (const struct dirent* ent = readdir(d)) {
        const std::string name = ent->d_name;
        if (name.size() != sizeof(kTempPrefix) - 1 + 6 || name.compare(0, sizeof(kTempPrefix) - 1, kTempPrefix) != 0)
            continue;
        struct stat st {};
        if (fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != getuid())
            continue;
        const int fd = openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) ended.push_back(name);
        close(fd);
    }
    closedir(d);
    for (const std::string& name : ended) {
        std::error_code ec;
        std::filesystem::remove_all(root + name, ec);  // links inside are removed, not followed
    }
}

const std::string& TempDir()
{
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (g_tempDir.empty() || g_tempOwner != getpid()) {
        // The user's cache folder (preview pictures are cache), else the system's temporary one.
        std::string root = winbase::UserBaseFolder("XDG_CACHE_HOME", ".cache");
        int rootFd = -1;
        std::string cacheRoot;
        if (!root.empty()) {
            root += "/korvane";
            // A run that ended may remove the folder between its making and its locking here: it
            // is made again then.
            for (int attempt = 0; attempt < 3 && rootFd < 0 && !root.empty(); ++attempt) {
                winbase::MakePrivateFolders(root);
                struct stat st {};
                // Only a folder of our own, no link: others must not see or place our pictures.
                rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (rootFd < 0 || fstat(rootFd, &st) != 0 || st.st_uid != getuid() || fchmod(rootFd, 0700) != 0) {
                    if (rootFd >= 0) close(rootFd);
                    rootFd = -1;
                    root.clear();
                    break;
                }
                // Held while the folders are looked over and this run's is made and locked: a run
                // starting meanwhile never has its folder taken for an ended run's.
                while (flock(rootFd, LOCK_EX) != 0 && errno == EINTR) {}
                if (fstat(rootFd, &st) != 0 || st.st_nlink == 0) {
                    close(rootFd);
                    rootFd = -1;
                }
            }
            if (rootFd < 0) {
                root.clear();
            } else {
                cacheRoot = root;
                root += '/';
                RemoveFoldersOfEndedRuns(root, rootFd);
            }
        }
        if (root.empty()) {
            const char* base = std::getenv("TMPDIR");
            root = (base && *base) ? base : "/tmp";
            if (root.back() != '/') root += '/';
        }
        std::string templ = root + kTempPrefix + "XXXXXX";
        bool made = mkdtemp(templ.data()) != nullptr;
        g_tempRoot = made ? cacheRoot : std::string();
        if (!made) {
            templ = std::string("/tmp/") + kTempPrefix + "XXXXXX";
            made = mkdtemp(templ.data()) != nullptr;
        }
        if (made) {
            chmod(templ.c_str(), 0700);
            // A forked child shares its parent's lock; it holds a folder of its own from now on.
            if (g_tempLockFd >= 0) close(g_tempLockFd);
            g_tempLockFd = open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (g_tempLockFd >= 0) flock(g_tempLockFd, LOCK_EX | LOCK_NB);
        }
        if (rootFd >= 0) close(rootFd);  // and with it the lock of the cache folder
        if (!made) return g_tempDir;     // empty: no temporary folder
        bool first = g_tempOwner == 0;
        g_tempDir = templ + "/";
        g_tempOwner = getpid();
        if (first) std::atexit(RemoveTempDir);
    }
    return g_tempDir;
}

template <typename C> DWORD CopyOut(const std::basic_string<C>& s, DWORD n, C* buf)
{
    if (!buf || n <= s.size()) return static_cast<DWORD>(s.size() + 1);
    std::memcpy(buf, s.c_str(), (s.size() + 1) * sizeof(C));
    return static_cast<DWORD>(s.size());
}

}  // namespace

DWORD GetTempPathA(DWORD n, LPSTR buf)
{
    const std::string& d = TempDir();
    if (d.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return CopyOut(d, n, buf);
}

DWORD GetTempPathW(DWORD n, LPWSTR buf)
{
    const std::string& d = TempDir();
    if (d.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return CopyOut(winbase::Utf8ToWide(d), n, buf);
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out)
{
    if (!path || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring base(path);
    if (!base.empty() && base.back() != L'/' && base.back() != L'\\') base += L'/';
    std::wstring pre = prefix ? std::wstring(prefix).substr(0, 3) : std::wstring();
    auto make = [&](UINT v) {
        wchar_t hex[16];
        swprintf(hex, 16, L"%X", v & 0xFFFFu);
        return base + pre + hex + L".tmp";
    };
    if (unique != 0) {
        std::wstring n = make(unique);
        if (n.size() >= MAX_PATH) {
            SetLastError(ERROR_INVALID_NAME);
            return 0;
        }
        wcscpy(out, n.c_str());
        return unique;
    }
    UINT start = static_cast<UINT>(GetTickCount() ^ static_cast<UINT>(getpid())) & 0xFFFFu;
    for (UINT i = 0; i < 0x10000u; ++i) {
        UINT v = ((start + i) & 0xFFFFu);
        if (v == 0) continue;
        std::wstring n = make(v);
        if (n.size() >= MAX_PATH) {
            SetLastError(ERROR_INVALID_NAME);
            return 0;
        }
        int fd = open(winbase::WideToUtf8(n).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            wcscpy(out, n.c_str());
            return v;
        }
        if (errno != EEXIST) {
            SetErrno(errno);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out)
{
    if (!path || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    wchar_t w[MAX_PATH];
    std::wstring p = winbase::Utf8ToWide(path);
    std::wstring pre = prefix ? winbase::Utf8ToWide(prefix) : std::wstring();
    UINT r = GetTempFileNameW(p.c_str(), prefix ? pre.c_str() : nullptr, unique, w);
    if (r == 0) return 0;
    std::string n = winbase::WideToUtf8(w);
    if (n.size() >= MAX_PATH) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::memcpy(out, n.c_str(), n.size() + 1);
    return r;
}
