// Group copies, temporary names, local drives and starting a process.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CommonFunc.h"
#include "win/files.h"
#include "win/text.h"
#include "win/ui/Shell.h"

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

std::vector<CString> GetLocalDrives()
{
    // The window layer's drive service: one mount table (replaceable) serves this list and the
    // device notices alike.
    std::vector<CString> drives;
    for (const std::wstring& root : GetLogicalDriveRoots()) {
        const UINT kind = GetDriveType(root.c_str());
        if (kind != DRIVE_REMOVABLE && kind != DRIVE_FIXED && kind != DRIVE_RAMDISK) continue;
        std::wstring path = root;
        while (path.size() > 1 && path.back() == L'/')
            path.pop_back();
        drives.push_back(CString(path.c_str()));
    }
    return drives;
}

std::vector<std::wstring> SplitProcessCommandLine(const wchar_t* commandLine)
{
    return commandLine != nullptr ? SplitCommandLineArgs(commandLine) : std::vector<std::wstring>();
}

// The window layer's process start: no shell, detached, nothing inherited.
BOOL StartProcess(const wchar_t* commandLine)
{
    if (commandLine == nullptr) return FALSE;
    std::wstring line = commandLine;
    PROCESS_INFORMATION info{};
    return ::CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
}
