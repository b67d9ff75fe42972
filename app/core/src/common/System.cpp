// Group copies, temporary names, local drives and starting a process.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "CommonFunc.h"
#include "win/files.h"
#include "win/text.h"
#include "win/ui/Shell.h"

extern char** environ;

void CopyFileGroupRecord(_tagRecGroupEx* pDest, const _tagRecGroup* pSrc)
{
    if (pDest == nullptr || pSrc == nullptr) return;
    std::memset(pDest, 0, sizeof(*pDest));
    _tagRecGroup& d = pDest->group;
    for (int k = 0; k < 16; ++k) {
        // A source path without its terminator is cut, never read past.
        size_t n = strnlen(pSrc->szFile[k], sizeof(pSrc->szFile[k]) - 1);
        std::memcpy(d.szFile[k], pSrc->szFile[k], n);
        d.szFile[k][n] = 0;
        d.nChannel[k] = pSrc->nChannel[k];
    }
    d.nCount = pSrc->nCount;
    d.stStart = pSrc->stStart;
    d.nDuration = pSrc->nDuration;
    d.nAlarm = pSrc->nAlarm;
    d.ioName = pSrc->ioName;
    pDest->szPicPath[0] = 0;
}

CString GetTempFilePath(const wchar_t* prefix, const wchar_t* suffix)
{
    // The folder is the process's own (mode 0700); the random part keeps names unguessable.
    wchar_t folder[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, folder) == 0) return CString();
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t r = 0;
        if (getrandom(&r, sizeof(r), 0) != static_cast<ssize_t>(sizeof(r))) {
            r ^= static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(attempt);
        }
        CString path;
        path.Format(L"%s%s%016llx%s", folder, prefix ? prefix : L"", static_cast<unsigned long long>(r),
                    suffix ? suffix : L"");
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return path;
    }
    return CString();
}

namespace {
// Mount table fields escape blanks and a few other characters as \ooo.
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool IsLocalDiskType(const std::string& fsType)
{
    // Optical discs and read-only images are not disks to search; network file systems are not local.
    static const char* const kExcluded[] = {"iso9660", "udf", "squashfs", "nfs", "nfs4", "cifs", "smb3",
                                            "smbfs", "sshfs", "fuse.sshfs", "9p", "ceph", "glusterfs"};
    for (const char* t : kExcluded)
        if (fsType == t) return false;
    return true;
}
}  // namespace

std::vector<CString> ParseLocalDrives(const std::string& mountTable)
{
    std::vector<CString> drives;
    std::istringstream in(mountTable);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, fsType;
        if (!(fields >> device >> mountPoint >> fsType)) continue;
        // Disks are block devices; loop devices carry images, not disks.
        if (device.rfind("/dev/", 0) != 0 || device.rfind("/dev/loop", 0) == 0) continue;
        if (!IsLocalDiskType(fsType)) continue;
        std::string path = UnescapeMountField(mountPoint);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        CString wide = Utf8ToCString(path.c_str());
        bool seen = false;
        for (const CString& d : drives) seen = seen || d == wide;
        if (!seen) drives.push_back(wide);
    }
    return drives;
}

std::vector<CString> GetLocalDrives()
{
    // The window layer's drive service: one mount table (replaceable) serves this list and the
    // device notices alike.
    std::vector<CString> drives;
    for (const std::wstring& root : GetLogicalDriveRoots()) {
        const UINT kind = GetDriveType(root.c_str());
        if (kind != DRIVE_REMOVABLE && kind != DRIVE_FIXED && kind != DRIVE_RAMDISK) continue;
        std::wstring path = root;
        while (path.size() > 1 && path.back() == L'/') path.pop_back();
        drives.push_back(CString(path.c_str()));
    }
    return drives;
}

std::vector<std::wstring> SplitProcessCommandLine(const wchar_t* commandLine)
{
    std::vector<std::wstring> tokens;
    if (commandLine == nullptr) return tokens;
    std::wstring current;
    bool inQuotes = false;
    bool hasToken = false;
    for (const wchar_t* p = commandLine; *p; ++p) {
        wchar_t c = *p;
        if (c == L'\\' && p[1] == L'"') {
            current += L'"';
            hasToken = true;
            ++p;
        } else if (c == L'"') {
            inQuotes = !inQuotes;
            hasToken = true;
        } else if ((c == L' ' || c == L'\t') && !inQuotes) {
            if (hasToken) tokens.push_back(current);
            current.clear();
            hasToken = false;
        } else {
            current += c;
            hasToken = true;
        }
    }
    if (hasToken) tokens.push_back(current);
    return tokens;
}

namespace {
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = ::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string full = dir + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return std::string();
}
}  // namespace

BOOL StartProcess(const wchar_t* commandLine)
{
    std::vector<std::wstring> tokens = SplitProcessCommandLine(commandLine);
    if (tokens.empty()) return FALSE;
    std::vector<std::string> args;
    for (const auto& t : tokens) args.push_back(winbase::WideToUtf8(t));
    std::string program = FindProgram(args[0]);
    if (program.empty()) return FALSE;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The started program is not our child for long: a middle process starts it and ends at once,
    // so nothing is left to reap. A close-on-exec pipe tells whether the start itself worked.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return FALSE;
    pid_t middle = ::fork();
    if (middle < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return FALSE;
    }
    if (middle == 0) {
        ::close(fds[0]);
        ::setsid();
        pid_t child = ::fork();
        if (child == 0) {
            ::execve(program.c_str(), argv.data(), environ);
            int err = errno;
            ssize_t ignored = ::write(fds[1], &err, sizeof(err));
            (void)ignored;
            ::_exit(127);
        }
        if (child < 0) {
            int err = errno;
            ssize_t ignored = ::write(fds[1], &err, sizeof(err));
            (void)ignored;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got;
    do {
        got = ::read(fds[0], &err, sizeof(err));
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    return got == 0 ? TRUE : FALSE;
}
