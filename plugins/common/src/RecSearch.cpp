#include "RecSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <win/error.h>
#include <win/files.h>
#include <win/text.h>
#include <win/time.h>

#include "RecLog.h"

namespace {

constexpr size_t kPathField = 260;  // bytes of a path field, NUL included

// Closes a find handle on every way out.
struct FindGuard {
    HANDLE h;
    explicit FindGuard(HANDLE hFind) : h(hFind) {}
    ~FindGuard()
    {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
    FindGuard(const FindGuard&) = delete;
    FindGuard& operator=(const FindGuard&) = delete;
};

bool IsDigits(const std::string& s, size_t n)
{
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool FitsPathField(const std::string& s) { return s.size() < kPathField; }

void CopyPathField(char* pszField, const std::string& s)
{
    std::memset(pszField, 0, kPathField);
    std::memcpy(pszField, s.data(), s.size());
}

// A real folder, not a symbolic link to one: the folder walk must not loop through links.
bool IsRealDirectory(const std::string& strPath)
{
    struct stat st;
    if (lstat(strPath.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode);
}

// One entry of a folder listing, as FindFirstFileA reports it.
struct ListedEntry {
    enum Kind { File, Folder, Other };
    std::string name;  // the name FindFirstFileA gives (through its wide form)
    std::wstring wide;
    std::wstring folded;  // lower case, the first sort key
    Kind kind;
};

// The entries of the folder part of pszPatternPath whose names match its last part, in the order and
// with the kinds FindFirstFileA gives: names compared without case, then ordinally; links followed.
// Unlike FindFirstFileA it stats only links and entries of unknown type, not every entry: a day
// folder holds thousands of files and the kind is known from the listing itself. 0, or the error
// FindFirstFileA would set.
int ListFolder(const char* pszPatternPath, std::vector<ListedEntry>& entries)
{
    entries.clear();
    const std::wstring pattern = winbase::Utf8ToWide(pszPatternPath);
    const size_t sep = pattern.find_last_of(L'/');
    const std::wstring spec = sep == std::wstring::npos ? pattern : pattern.substr(sep + 1);
    const std::string strDir =
        sep == std::wstring::npos ? std::string(".") : winbase::WideToUtf8(pattern.substr(0, sep + 1));
    if (spec.empty()) return static_cast<int>(ERROR_FILE_NOT_FOUND);
    DIR* pDir = opendir(strDir.c_str());
    if (!pDir)
        return static_cast<int>(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    const int nDirFd = dirfd(pDir);
    while (const dirent* pEnt = readdir(pDir)) {
        if (!std::strcmp(pEnt->d_name, ".") || !std::strcmp(pEnt->d_name, "..")) continue;
        ListedEntry entry;
        entry.wide = winbase::Utf8ToWide(pEnt->d_name);
        if (entry.wide.size() >= MAX_PATH || !WildcardMatch(spec.c_str(), entry.wide.c_str())) continue;
        entry.name = winbase::WideToUtf8(entry.wide);
        if (entry.name.size() >= MAX_PATH) continue;
        if (pEnt->d_type == DT_REG)
            entry.kind = ListedEntry::File;
        else if (pEnt->d_type == DT_DIR)
            entry.kind = ListedEntry::Folder;
        else if (pEnt->d_type == DT_LNK || pEnt->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(nDirFd, pEnt->d_name, &st, 0) != 0 &&
                fstatat(nDirFd, pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entry.kind = S_ISDIR(st.st_mode)   ? ListedEntry::Folder
                         : S_ISREG(st.st_mode) ? ListedEntry::File
                                               : ListedEntry::Other;
        } else
            entry.kind = ListedEntry::Other;
        entry.folded = entry.wide;
        for (wchar_t& c : entry.folded)
            c = winbase::ToLowerChar(c);
        entries.push_back(std::move(entry));
    }
    closedir(pDir);
    if (entries.empty()) return static_cast<int>(ERROR_FILE_NOT_FOUND);
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        if (a.folded != b.folded) return a.folded < b.folded;
        return a.wide < b.wide;
    });
    return 0;
}

int SecondOfDay(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

bool SameListedFile(const CRecSearch::_tagRecFile& a, const CRecSearch::_tagRecFile& b)
{
    return a.nChannel == b.nChannel && std::memcmp(&a.stTime, &b.stTime, sizeof(a.stTime)) == 0 &&
           std::strncmp(a.szPath, b.szPath, sizeof(a.szPath)) == 0;
}

}  // namespace

BOOL ParseDayFolder(const char* pszName, _tagRecDay* pDay)
{
    if (!pszName || !pDay) return FALSE;
    // Exactly "yyyy-mm-dd": anything after the day could lead elsewhere once the name is part of a
    // path (a folder on disk may be named "2016-05-06\..\..\outside").
    const std::string name(pszName);
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') return FALSE;
    const std::string year = name.substr(0, 4), month = name.substr(5, 2), day = name.substr(8, 2);
    if (!IsDigits(year, 4) || !IsDigits(month, 2) || !IsDigits(day, 2)) return FALSE;
    const int nYear = std::stoi(year);
    const int nMonth = std::stoi(month);
    const int nDay = std::stoi(day);
    if (nYear < 1970 || nYear > 2050 || nMonth < 1 || nMonth > 12 || nDay < 1 ||
        nDay > winbase::DaysInMonth(nYear, nMonth))
        return FALSE;
    pDay->nYear = nYear;
    pDay->nMonth = nMonth;
    pDay->nDay = nDay;
    return TRUE;
}

std::string RecAppendSeparator(const std::string& strPath) { return strPath + "/"; }

std::string RecFolderWithSeparator(const char* pszFolder)
{
    std::string s = pszFolder ? pszFolder : "";
    if (s.empty() || s.back() != '/') s = RecAppendSeparator(s);
    return s;
}

CRecSearch::~CRecSearch() = default;

void CRecSearch::Log(const char* pszFormat, ...)
{
    char szLine[512] = {};
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szLine, sizeof(szLine), pszFormat, args);
    va_end(args);
    RecDebugLog("%s", szLine);
}

void CRecSearch::OnFileFound(const char*) {}
void CRecSearch::OnCheckDayFolder(const char*, const _tagRecDay&) {}
void CRecSearch::OnCheckFile(const char*) {}

int CRecSearch::SearchDay(const char* pszRoot, void* pUser, AVFILE_DayCallback pfnDay)
{
    if (!pszRoot || !pfnDay) return 0;
    const std::string strRoot = RecFolderWithSeparator(pszRoot);
    WIN32_FIND_DATAA fd;
    FindGuard find(FindFirstFileA((strRoot + "*-*-*").c_str(), &fd));
    if (find.h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        _tagRecDay day{};
        if (!ParseDayFolder(fd.cFileName, &day)) continue;
        const std::string strPath = RecAppendSeparator(strRoot + fd.cFileName);
        if (!FitsPathField(strPath)) {
            Log("SearchDay: day folder path too long, skipped: %s", strPath.c_str());
            continue;
        }
        CopyPathField(day.szPath, strPath);
        pfnDay(&day, pUser);
    } while (FindNextFileA(find.h, &fd));
    return 0;
}

int CRecSearch::CheckFolder(const char* pszRoot, int a, int b, int c, _tagTerminalInfo* pTerminal, _tagIOName* pIOName,
                            int /*nReserved*/)
{
    if (!pszRoot) return 1;
    return CheckFolderAt(RecFolderWithSeparator(pszRoot), a, b, c, pTerminal, pIOName, 0);
}

int CRecSearch::CheckFolderAt(const std::string& strRoot, int a, int b, int c, _tagTerminalInfo* pTerminal,
                              _tagIOName* pIOName, int nDepth)
{
    std::vector<ListedEntry> entries;
    if (ListFolder((strRoot + "*.*").c_str(), entries) != 0) return 1;
    int nResult = 1;
    for (const ListedEntry& entry : entries) {
        // Named pipes, devices and broken links are never recordings: opening one could block.
        if (entry.kind == ListedEntry::Other) continue;
        const std::string strPath = strRoot + entry.name;
        if (entry.kind == ListedEntry::Folder) {
            _tagRecDay day{};
            if (!ParseDayFolder(entry.name.c_str(), &day)) continue;
            if (!IsRealDirectory(strPath)) continue;  // a link to a folder could lead back up the tree
            if (nDepth + 1 > kMaxCheckDepth) {
                Log("CheckFolder: folder tree deeper than %d levels, not searched: %s", kMaxCheckDepth,
                    strPath.c_str());
                continue;
            }
            const std::string strChild = RecAppendSeparator(strPath);
            OnCheckDayFolder(strChild.c_str(), day);
            nResult = CheckFolderAt(strChild, a, b, c, pTerminal, pIOName, nDepth + 1);
        } else {
            if (!CheckFileName(strPath.c_str())) continue;
            if (!FitsPathField(strPath)) {
                Log("CheckFolder: recording path too long, skipped: %s", strPath.c_str());
                continue;
            }
            std::vector<int> channels;
            ChannelsFromName(strPath.c_str(), channels);
            const int nChannel = channels.empty() ? 0 : channels.front();
            OnCheckFile(strPath.c_str());
            nResult = ReadRecorderInfo(strPath.c_str(), nChannel, a, b, c, pTerminal, pIOName);
        }
        if (nResult == 0) break;
    }
    return nResult == 0 ? 0 : 1;
}

int CRecSearch::ReadRecorderInfo(const char* pszPath, int nChannel, int a, int b, int c, _tagTerminalInfo* pTerminal,
                                 _tagIOName* pIOName)
{
    int nError = 0;
    std::unique_ptr<CRecFile> pFile(OpenFile(pszPath, nChannel, a, b, c, &nError));
    if (!pFile) return nError != 0 ? nError : 1;
    {
        CAutoLock lock(pFile->GetLock());
        pFile->GetTerminalInfo(pTerminal);
        pFile->GetIOName(pIOName);
        pFile->Close();
    }
    return 0;
}

int CRecSearch::ListFiles(const char* pszFolder, const char* pszPatternPath, std::vector<_tagRecFile>& files)
{
    if (!pszFolder || !pszPatternPath) return static_cast<int>(ERROR_INVALID_PARAMETER);
    std::vector<ListedEntry> entries;
    if (const int nError = ListFolder(pszPatternPath, entries)) return nError;
    for (const ListedEntry& entry : entries) {
        if (entry.kind != ListedEntry::File) continue;
        const std::string strPath = std::string(pszFolder) + entry.name;
        if (!CheckFileName(strPath.c_str())) continue;
        if (!FitsPathField(strPath)) {
            Log("ListFiles: recording path too long, skipped: %s", strPath.c_str());
            continue;
        }
        OnFileFound(strPath.c_str());
        _tagRecFile file{};
        CopyPathField(file.szPath, strPath);
        if (!TimeFromName(file.szPath, &file.stTime)) file.stTime = SYSTEMTIME{};
        std::vector<int> channels;
        ChannelsFromName(file.szPath, channels);
        for (int nChannel : channels) {
            file.nChannel = nChannel;
            files.push_back(file);
        }
    }
    return 0;
}

void CRecSearch::CollectGroup(const _tagRecFile& first, BOOL bExact, std::vector<_tagRecFile>& files,
                              std::vector<_tagRecFile>& group)
{
    for (auto it = files.begin(); it != files.end();) {
        bool bMatch;
        if (bExact)
            bMatch = it->stTime.wHour == first.stTime.wHour && it->stTime.wMinute == first.stTime.wMinute &&
                     it->stTime.wSecond == first.stTime.wSecond;
        else
            bMatch = it->stTime.wYear == first.stTime.wYear && it->stTime.wMonth == first.stTime.wMonth &&
                     it->stTime.wDay == first.stTime.wDay &&
                     std::abs(SecondOfDay(it->stTime) - SecondOfDay(first.stTime)) < 7;
        if (!bMatch) {
            ++it;
            continue;
        }
        const int nChannel = it->nChannel;
        const bool bTaken = std::any_of(group.begin(), group.end(),
                                        [nChannel](const _tagRecFile& f) { return f.nChannel == nChannel; });
        if (bTaken) {
            ++it;
            continue;
        }
        group.push_back(*it);
        it = files.erase(it);
    }
}

void CRecSearch::GroupTwice(const _tagRecFile& first, std::vector<_tagRecFile>& files, std::vector<_tagRecFile>& group)
{
    CollectGroup(first, TRUE, files, group);
    if (group.size() < 4) CollectGroup(first, FALSE, files, group);
}

void CRecSearch::PlaceGroup(const _tagRecFile& first, const std::vector<_tagRecFile>& group, _tagRecGroup* pGroup)
{
    std::memset(pGroup, 0, sizeof(*pGroup));
    pGroup->stStart = first.stTime;
    for (int k = 0; k < 16; ++k) {
        for (const _tagRecFile& member : group) {
            if (member.nChannel != k) continue;
            std::memcpy(pGroup->szFile[pGroup->nCount], member.szPath, kPathField);
            pGroup->nChannel[pGroup->nCount] = k;
            ++pGroup->nCount;
            break;
        }
    }
}

int CRecSearch::SearchFileCore(const char* pszFolder, const char* pszPattern, void* pUser,
                               AVFILE_GroupCallback pfnGroup)
{
    if (!pszFolder || !pszPattern || !pfnGroup) return 0;
    const std::string strFolder = RecFolderWithSeparator(pszFolder);
    std::vector<_tagRecFile> files;
    ListFiles(strFolder.c_str(), (strFolder + pszPattern).c_str(), files);
    const size_t nFiles = files.size();

    // Groups are formed in list order, each from the first file not yet grouped. Only files close to
    // it in time can join, so CollectGroup is shown just those (in list order) instead of every file
    // left: a day of thousands of files would otherwise cost a pass over the whole list, and a shift
    // of it, per recording.
    std::vector<int> second(nFiles);
    std::vector<size_t> byTime(nFiles);
    for (size_t i = 0; i < nFiles; ++i) {
        second[i] = SecondOfDay(files[i].stTime);
        byTime[i] = i;
    }
    std::stable_sort(byTime.begin(), byTime.end(), [&](size_t a, size_t b) { return second[a] < second[b]; });
    std::vector<char> grouped(nFiles, 0);
    std::vector<size_t> nearIndex;
    std::vector<_tagRecFile> near;

    // One record reused for every group: it is large, and callbacks only see it during the call.
    auto pRecord = std::make_unique<_tagRecGroup>();
    for (size_t nHead = 0; nHead < nFiles; ++nHead) {
        if (grouped[nHead]) continue;
        grouped[nHead] = 1;
        const _tagRecFile first = files[nHead];

        const int nFrom = second[nHead] - kGroupWindowSeconds;
        const int nTo = second[nHead] + kGroupWindowSeconds;
        auto lo = std::lower_bound(byTime.begin(), byTime.end(), nFrom, [&](size_t i, int t) { return second[i] < t; });
        auto hi = std::upper_bound(lo, byTime.end(), nTo, [&](int t, size_t i) { return t < second[i]; });
        nearIndex.clear();
        for (auto it = lo; it != hi; ++it)
            if (!grouped[*it]) nearIndex.push_back(*it);
        std::sort(nearIndex.begin(), nearIndex.end());
        near.clear();
        for (size_t i : nearIndex)
            near.push_back(files[i]);

        std::vector<_tagRecFile> group{first};
        GroupTwice(first, near, group);
        // CollectGroup only takes files out, keeping the order of the rest: what is missing joined.
        size_t nLeft = 0;
        for (size_t i : nearIndex) {
            if (nLeft < near.size() && SameListedFile(near[nLeft], files[i]))
                ++nLeft;
            else
                grouped[i] = 1;
        }

        PlaceGroup(first, group, pRecord.get());
        if (FillGroupInfo(pRecord.get())) pfnGroup(pRecord.get(), pUser);
    }
    return 0;
}

BOOL CRecSearch::FillGroupInfo(_tagRecGroup* pGroup)
{
    if (!pGroup || pGroup->nCount <= 0) return FALSE;
    const int nCount = std::min(pGroup->nCount, 16);

    // Files are opened in order until one has a non-zero duration; without one, the last file that
    // opens is chosen. A file that does not open is left out; the others keep their order.
    int nKept = 0;
    int nChosen = -1;
    _tagRecFileInfo chosenInfo{};
    _tagIOName chosenIOName{};
    std::vector<SYSTEMTIME> starts;  // of the files opened
    int i = 0;
    while (i < nCount) {
        int nError = 0;
        std::unique_ptr<CRecFile> pFile(OpenFile(pGroup->szFile[i], pGroup->nChannel[i], 0, 0, 0, &nError));
        if (!pFile) {
            Log("FillGroupInfo: channel file does not open (%d), left out: %s", nError, pGroup->szFile[i]);
            ++i;
            continue;
        }
        if (nKept != i) {
            std::memcpy(pGroup->szFile[nKept], pGroup->szFile[i], kPathField);
            pGroup->nChannel[nKept] = pGroup->nChannel[i];
        }
        nChosen = nKept++;
        ++i;
        {
            CAutoLock lock(pFile->GetLock());
            pFile->GetFileInfo(&chosenInfo);
            pFile->GetIOName(&chosenIOName);
            pFile->Close();
        }
        starts.push_back(chosenInfo.stStart);
        if (chosenInfo.nDuration != 0) break;
    }
    if (nChosen < 0) return FALSE;

    // Files after the chosen one were not opened and stay as they are.
    for (; i < nCount; ++i, ++nKept) {
        if (nKept != i) {
            std::memcpy(pGroup->szFile[nKept], pGroup->szFile[i], kPathField);
            pGroup->nChannel[nKept] = pGroup->nChannel[i];
        }
    }
    for (int k = nKept; k < 16; ++k) {
        std::memset(pGroup->szFile[k], 0, kPathField);
        pGroup->nChannel[k] = 0;
    }
    pGroup->nCount = nKept;

    pGroup->ioName = chosenIOName;
    if (chosenInfo.stStart.wYear != 0)
        pGroup->stStart = chosenInfo.stStart;
    else {
        SYSTEMTIME st{};
        if (TimeFromName(pGroup->szFile[nChosen], &st)) pGroup->stStart = st;
    }
    pGroup->nDuration = chosenInfo.nDuration;
    pGroup->nAlarm = chosenInfo.nAlarm != 0 ? chosenInfo.nAlarm : (AlarmFromName(pGroup->szFile[nChosen]) ? 1 : 0);

    // The group starts with its earliest channel, as the player's timeline does, and still ends
    // where the chosen file ends. Files not opened above are opened for their start only when
    // their names give another time than the chosen file's: a recorder names a file by its start.
    SYSTEMTIME chosenName{};
    const bool bChosenNamed = TimeFromName(pGroup->szFile[nChosen], &chosenName) != FALSE;
    for (int k = nChosen + 1; k < nKept; ++k) {
        SYSTEMTIME named{};
        if (bChosenNamed && TimeFromName(pGroup->szFile[k], &named) && SecondOfDay(named) == SecondOfDay(chosenName))
            continue;
        int nError = 0;
        std::unique_ptr<CRecFile> pFile(OpenFile(pGroup->szFile[k], pGroup->nChannel[k], 0, 0, 0, &nError));
        if (!pFile) continue;
        _tagRecFileInfo info{};
        {
            CAutoLock lock(pFile->GetLock());
            pFile->GetFileInfo(&info);
            pFile->Close();
        }
        starts.push_back(info.stStart);
    }
    FILETIME groupStart{};
    if (!SystemTimeToFileTime(&pGroup->stStart, &groupStart)) return TRUE;
    const uint64_t nGroupStart = winbase::FileTimeToU64(groupStart);
    uint64_t nEarliest = nGroupStart;
    SYSTEMTIME earliest = pGroup->stStart;
    for (const SYSTEMTIME& st : starts) {
        FILETIME ft{};
        if (st.wYear == 0 || !SystemTimeToFileTime(&st, &ft) || winbase::FileTimeToU64(ft) >= nEarliest) continue;
        nEarliest = winbase::FileTimeToU64(ft);
        earliest = st;
    }
    if (nEarliest < nGroupStart) {
        const int64_t nEarlierMs = int64_t((nGroupStart - nEarliest) / 10000);
        pGroup->stStart = earliest;
        pGroup->nDuration = int32_t(std::min<int64_t>(int64_t(pGroup->nDuration) + nEarlierMs, INT32_MAX));
    }
    return TRUE;
}
