// The folder search worker: recognition, days, groups and events through the engine into a private
// result, handed over through a one-slot mailbox.
#include "SearchWorker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include <vexor/AvPlayApi.h>

#include "LogFile.h"
#include "Setting.h"
#include "ShowList.h"
#include "win/tchar.h"
#include "win/text.h"
#include "win/ui/Wnd.h"

namespace {

void Log(const wchar_t* text) { CLogFile::GetInstance()->WriteLog(2, L"%s", text); }

struct CallbackContext {
    SearchResult* pResult;
    const std::atomic<bool>* pStop;
    const CSearchWorker::StepHook* pHook;
    const SearchRequest* pRequest;
    CGroupCollector* pGroups;  // the groups of the running group search

    // A record that arrives after a stop is ignored.
    bool Take()
    {
        if (*pHook) (*pHook)(CSearchWorker::StepRecord, *pRequest);
        return !pStop->load();
    }
};

void OnSearchDay(void* record, void* user)
{
    auto* ctx = static_cast<CallbackContext*>(user);
    if (record == nullptr || !ctx->Take()) return;
    ctx->pResult->vecDay.push_back(*static_cast<const _tagRecDay*>(record));
}

void OnSearchFile(void* record, void* user)
{
    auto* ctx = static_cast<CallbackContext*>(user);
    if (record == nullptr || !ctx->Take()) return;
    const auto& group = *static_cast<const _tagRecGroup*>(record);
    AddDayFolder(ctx->pResult->vecDayFolder, group);
    ctx->pGroups->Add(group);
}

void OnSearchEvent(void* record, void* user)
{
    auto* ctx = static_cast<CallbackContext*>(user);
    if (record == nullptr || !ctx->Take()) return;
    const auto& event = *static_cast<const _tagRecEvent*>(record);
    InsertEventSorted(ctx->pResult->vecEvent, event);
    const char* name = nullptr;
    if (event.nType >= 1001 && event.nType <= 1016) name = ctx->pResult->ioNames.szName[event.nType - 1001];
    ctx->pResult->mapAlarmType[event.nType] = EventTypeName(event.nType, name);
}

// Whether a file's name ends in one of the recordings' extensions.
bool IsRecordingName(const char* name)
{
    const std::wstring wide = winbase::Utf8ToWide(name);
    for (const wchar_t* ext : CSetting::kStartupExtensions) {
        const size_t n = std::wcslen(ext);
        if (wide.size() > n && _wcsicmp(wide.c_str() + (wide.size() - n), ext) == 0) return true;
    }
    return false;
}

// The recordings' paths travel in fields of MAX_PATH bytes (NUL included) that the searchers
// fix: a longer path is passed over by them. The first recording file (or the folder itself) whose
// path is too long, looked for in a bounded walk that a stop ends; empty when there is none.
// It runs after every search, so it takes each entry's kind from the listing and its path's length
// from the lengths of its parts: only a name that makes a path too long is looked at further.
std::string FirstTooLongPath(const std::string& folder, const std::atomic<bool>& stop)
{
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.size() >= MAX_PATH) return root;
    constexpr int kMaxDepth = 6;  // folders this deep below the searched one are not entered
    constexpr int kMaxEntries = 20000;
    int seen = 0;
    std::vector<std::pair<std::string, int>> pending{{root, 0}};  // folders to list, with their depth
    while (!pending.empty()) {
        const auto [dir, depth] = std::move(pending.back());
        pending.pop_back();
        DIR* listing = ::opendir(dir.c_str());
        if (listing == nullptr) continue;
        const int dirFd = ::dirfd(listing);
        std::string found;
        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (++seen > kMaxEntries || stop.load()) break;
            const bool tooLong = dir.size() + 1 + std::strlen(name) >= MAX_PATH;
            unsigned char type = entry->d_type;
            // Links are followed to a file, never into a folder; some file systems give no kind.
            if (type == DT_UNKNOWN || (type == DT_LNK && tooLong)) {
                struct stat st {};
                if (::fstatat(dirFd, name, &st, type == DT_UNKNOWN ? AT_SYMLINK_NOFOLLOW : 0) != 0) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
                if (type == DT_LNK && tooLong && ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                    type = DT_REG;
                }
            }
            if (type == DT_DIR && depth < kMaxDepth) {
                pending.emplace_back(dir + "/" + name, depth + 1);
            } else if (type == DT_REG && tooLong && IsRecordingName(name)) {
                found = dir + "/" + name;
                break;
            }
        }
        ::closedir(listing);
        if (!found.empty()) return found;
        if (seen > kMaxEntries || stop.load()) break;
    }
    return {};
}

// Why a place gave nothing: gone (deleted or unmounted), not readable, holding recordings under a
// path too long to be searched (named in *named), or holding no recordings.
int FailureText(const std::string& folder, const std::atomic<bool>& stop, CString* named)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return 12012;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return errno == ENOENT ? 12012 : 12011;
        ::closedir(dir);
    } else if (::access(folder.c_str(), R_OK) != 0) {
        return 12011;
    }
    const std::string tooLong = FirstTooLongPath(folder, stop);
    if (!tooLong.empty()) {
        *named = Utf8ToCString(tooLong.c_str());
        return 12280;
    }
    return 12010;
}

bool Exists(const std::string& folder)
{
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0;
}

}  // namespace

CSearchWorker::CSearchWorker() = default;

CSearchWorker::~CSearchWorker() { Stop(); }

void CSearchWorker::SetStepHook(StepHook hook)
{
    Stop();
    m_hook = std::move(hook);
}

BOOL CSearchWorker::IsRunning() const { return m_thread.m_hThread != nullptr; }

void CSearchWorker::RequestStop()
{
    std::lock_guard<std::mutex> guard(m_postLock);
    m_bStop.store(true);
}

void CSearchWorker::Stop()
{
    RequestStop();
    m_thread.Stop(INFINITE);
}

BOOL CSearchWorker::Start(HWND hNotify, UINT nMessage, const SearchRequest& request)
{
    Stop();
    DropResult();
    m_bStop.store(false);
    m_request = request;
    m_hNotify = hNotify;
    m_nMessage = nMessage;
    return m_thread.Start(&CSearchWorker::ThreadProc, this);
}

DWORD WINAPI CSearchWorker::ThreadProc(void* pParam)
{
    static_cast<CSearchWorker*>(pParam)->Body();
    return 0;
}

void CSearchWorker::Body()
{
    Log(L"CKorvaneDlg::DoOpenFolder()---1");
    if (m_request.strPath.IsEmpty()) return;
    auto result = std::make_unique<SearchResult>();
    Search(m_request, *result, m_bStop, m_hook);
    Log(L"CKorvaneDlg::DoOpenFolder()---2");

    std::lock_guard<std::mutex> guard(m_postLock);
    if (m_bStop.load()) return;  // a stopped search says nothing; its result dies here
    m_slot.Put(std::move(result));
    if (!::PostMessage(m_hNotify, m_nMessage, static_cast<WPARAM>(m_request.nGeneration), 0)) {
        DropResult();
    }
}

std::unique_ptr<SearchResult> CSearchWorker::TakeResult(unsigned nGeneration) { return m_slot.Take(nGeneration); }

void CSearchWorker::DropResult() { m_slot.Drop(); }

void CSearchWorker::Search(const SearchRequest& request, SearchResult& r, const std::atomic<bool>& stop,
                           const StepHook& hook)
{
    r.nGeneration = request.nGeneration;
    r.strPath = request.strPath;
    r.bDiskMode = request.bDiskMode;
    r.bFileMode = !request.strPlayFile.IsEmpty();

    Log(L"CKorvaneDlg::OpenFolder---1");
    if (request.strPath.IsEmpty()) return;
    std::string path = CStringToUtf8(request.strPath).GetString();
    if (request.bDiskMode && path.back() != '/' && path.back() != '\\') path += '/';
    Log(L"CKorvaneDlg::OpenFolder---2");

    CGroupCollector groups;
    CallbackContext ctx{&r, &stop, &hook, &request, &groups};
    // Each engine call starts only when no stop was asked for; the hook runs first.
    auto step = [&](Step s) {
        if (stop.load()) return false;
        if (hook) hook(s, request);
        return !stop.load();
    };
    // A folder deleted or unmounted under the search leaves nothing behind.
    auto vanished = [&]() {
        if (Exists(path)) return false;
        r.vecDay.clear();
        r.vecDayFolder.clear();
        r.vecGroup.clear();
        r.vecEvent.clear();
        r.mapAlarmType.clear();
        r.nFailText = 12012;
        return true;
    };

    if (!step(StepRecognise)) return;
    if (r.bFileMode) {
        r.nCheckResult = AVPLAY_CheckFileName(CStringToUtf8(request.strPlayFile).GetString(), r.szPluginName);
    } else {
        r.nCheckResult = AVPLAY_CheckFolder(path.c_str(), 0, 0, 0, r.szPluginName, &r.terminal, &r.ioNames);
    }
    r.szPluginName[sizeof(r.szPluginName) - 1] = 0;
    Log(L"CKorvaneDlg::OpenFolder---3");
    if (r.nCheckResult != 0) {
        if (r.nCheckResult == 3 && std::strcmp(r.szPluginName, "reczelv.so") == 0) {
            r.bOldPlayer = TRUE;
        } else {
            r.nFailText = FailureText(path, stop, &r.strFailPath);
        }
        return;
    }

    auto searchGroups = [&](const char* folder) {
        if (request.bAlarmOnly) {
            AVPLAY_SearchAlarmFile(request.nAlarmMask, folder, r.szPluginName, &ctx, OnSearchFile);
        } else {
            AVPLAY_SearchFile(folder, r.szPluginName, &ctx, OnSearchFile);
        }
        groups.MoveInto(r.vecGroup);
    };

    if (request.bDiskMode) {
        if (!step(StepDays)) return;
        AVPLAY_SearchDay(path.c_str(), r.szPluginName, &ctx, OnSearchDay);
        Log(L"CKorvaneDlg::OpenFolder---4");
        if (vanished()) return;
    }
    Log(L"CKorvaneDlg::OpenFolder---5");
    if (!step(StepGroups)) return;
    searchGroups(path.c_str());
    Log(L"CKorvaneDlg::OpenFolder---6");
    if (vanished()) return;
    if (!step(StepEvents)) return;
    AVPLAY_SearchEvent(path.c_str(), r.szPluginName, &ctx, OnSearchEvent);
    Log(L"CKorvaneDlg::OpenFolder---7");
    if (vanished()) return;

    // A tree whose root holds no recordings of its own: the first day's folder.
    if (request.bDiskMode && !r.vecDay.empty() && std::strcmp(r.szPluginName, "recvelmo.so") != 0 &&
        r.vecGroup.empty()) {
        const std::string first(r.vecDay.front().szPath,
                                strnlen(r.vecDay.front().szPath, sizeof(r.vecDay.front().szPath)));
        Log(L"CKorvaneDlg::OpenFolder---8");
        if (!step(StepFirstDayGroups)) return;
        searchGroups(first.c_str());
        Log(L"CKorvaneDlg::OpenFolder---9");
        if (vanished()) return;
        if (!step(StepFirstDayEvents)) return;
        AVPLAY_SearchEvent(first.c_str(), r.szPluginName, &ctx, OnSearchEvent);
        Log(L"CKorvaneDlg::OpenFolder---10");
        if (vanished()) return;
    }
    if (r.vecDay.empty() && r.vecGroup.empty()) {
        r.nFailText = FailureText(path, stop, &r.strFailPath);
        return;
    }
    // Recordings passed over for the length of their paths are named with what was found. The days
    // stay even when the first day's were all passed over: the recognition read a recording whose path
    // fits, which another day may hold (a place where none fits failed at the recognition).
    const std::string tooLong = FirstTooLongPath(path, stop);
    if (!tooLong.empty()) r.strTooLongPath = Utf8ToCString(tooLong.c_str());
}
