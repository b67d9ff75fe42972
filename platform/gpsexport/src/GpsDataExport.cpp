// The exported C functions: a table of open exports keyed by handle, so a stale or
// foreign handle is refused instead of being followed.
#include <GpsDataExport.h>

#include <cstring>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

#include <win/HandleTable.h>

#include "ExportJob.h"
#include "Format.h"

using gpsexport::ExportJob;

namespace {

std::mutex g_lock;  // guards the count of users
int g_users = 0;
// The kind tag keeps export handles apart from every other handle of the program.
constexpr unsigned kExportTag = 0x6;
winbase::HandleTable<GPSEXPORT_HANDLE, ExportJob> g_jobs(kExportTag);

std::shared_ptr<ExportJob> Find(GPSEXPORT_HANDLE h) { return g_jobs.Find(h); }

// The file name after the last separator of either kind, for the document's title.
std::string FileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    const char* last = slash > back ? slash : back;
    return last ? last + 1 : path;
}

}  // namespace

extern "C" {

GPSEXPORT_API int GpsDataExport_Initialize(void)
{
    pluginhost::PluginHost::Shared().Acquire();
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_users;
    return GPSEXPORT_OK;
}

GPSEXPORT_API int GpsDataExport_UnInitialize(void)
{
    std::vector<std::shared_ptr<ExportJob>> jobs;
    std::vector<std::shared_ptr<ExportJob>> open;  // let go of outside the lock
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_users == 0) return GPSEXPORT_ERROR;
        // From inside a callback the last release would have to join the very thread it runs on.
        open = g_jobs.All();
        for (const auto& job : open) {
            if (job->OnWorkerThread()) return GPSEXPORT_ERROR;
        }
        if (--g_users == 0) jobs = g_jobs.TakeAll();
    }
    // Every reader thread ends before its plug-in can be unloaded. Stopped first: a callback may
    // still hold a job, and the job must not be destroyed on its own thread.
    for (auto& job : jobs)
        job->Stop();
    open.clear();
    jobs.clear();
    pluginhost::PluginHost::Shared().Release();
    return GPSEXPORT_OK;
}

GPSEXPORT_API int GpsDataExport_OpenFile(const char* pszPluginName, const _tagRecGroup* pGroup, const int* pnChannels,
                                         int nCount, GPSEXPORT_HANDLE* phExport)
{
    if (!phExport) return GPSEXPORT_ERROR;
    *phExport = nullptr;
    if (!pszPluginName || !pGroup) return GPSEXPORT_ERROR;
    const int count = std::min(nCount, pGroup->nCount);
    if (count <= 0 || count > 16) return GPSEXPORT_NO_FILE;
    char path[261];
    std::memcpy(path, pGroup->szFile[0], 260);
    path[260] = '\0';
    if (!path[0]) return GPSEXPORT_NO_FILE;

    pluginhost::Plugin* plugin = pluginhost::PluginHost::Shared().Find(pszPluginName);
    if (!plugin) return GPSEXPORT_ERROR;
    const int channel = pnChannels ? pnChannels[0] : pGroup->nChannel[0];
    auto source = std::make_unique<pluginhost::ChannelSource>();
    if (!source->Open(plugin, path, channel)) return GPSEXPORT_ERROR;
    // The file's place among all the group's files, as playback places it: after the earliest
    // start of them. A file without a usable start is taken to start with the group.
    const SYSTEMTIME own = source->FileInfo().stStart;
    std::optional<int64_t> lateness = gpsexport::MicrosecondsBetween(own, own);  // 0 when usable
    for (int i = 1; lateness && i < std::min(pGroup->nCount, 16); ++i) {
        char other[261];
        std::memcpy(other, pGroup->szFile[i], 260);
        other[260] = '\0';
        pluginhost::ChannelSource probe;
        if (!other[0] || !probe.Open(plugin, other, pGroup->nChannel[i])) continue;
        const auto earlier = gpsexport::MicrosecondsBetween(probe.FileInfo().stStart, own);
        if (earlier && *earlier > *lateness) lateness = earlier;
        probe.Close();
    }
    auto job =
        std::make_shared<ExportJob>(std::move(source), channel, pGroup->stStart, lateness.value_or(0), FileName(path));
    *phExport = g_jobs.Add(std::move(job));
    return *phExport ? GPSEXPORT_OK : GPSEXPORT_ERROR;
}

GPSEXPORT_API int GpsDataExport_ExportFile(GPSEXPORT_HANDLE hExport, int nKind, const char* pszTarget)
{
    const auto job = Find(hExport);
    return job ? job->SetExport(nKind, pszTarget) : GPSEXPORT_ERROR;
}

GPSEXPORT_API int GpsDataExport_GetFilePath(GPSEXPORT_HANDLE hExport, char* pszPath, int nSize)
{
    const auto job = Find(hExport);
    if (!job) {
        if (pszPath && nSize > 0) pszPath[0] = '\0';
        return GPSEXPORT_ERROR;
    }
    return job->GetFilePath(pszPath, nSize);
}

GPSEXPORT_API int GpsDataExport_SetBFrameCallBack(GPSEXPORT_HANDLE hExport, void* pUser,
                                                  GPSEXPORT_BFRAME_CALLBACK pfnCallBack)
{
    const auto job = Find(hExport);
    return job ? job->SetRowCallback(pUser, pfnCallBack) : GPSEXPORT_ERROR;
}

GPSEXPORT_API int GpsDataExport_SetEndCallBack(GPSEXPORT_HANDLE hExport, void* pUser,
                                               GPSEXPORT_END_CALLBACK pfnCallBack)
{
    const auto job = Find(hExport);
    return job ? job->SetEndCallback(pUser, pfnCallBack) : GPSEXPORT_ERROR;
}

GPSEXPORT_API int GpsDataExport_Start(GPSEXPORT_HANDLE hExport, int nStartMs, int nEndMs)
{
    const auto job = Find(hExport);
    return job ? job->Start(nStartMs, nEndMs) : GPSEXPORT_ERROR;
}

GPSEXPORT_API int GpsDataExport_Stop(GPSEXPORT_HANDLE hExport)
{
    const auto job = Find(hExport);
    return job ? job->Stop() : GPSEXPORT_ERROR;
}

GPSEXPORT_API int GpsDataExport_CloseFile(GPSEXPORT_HANDLE hExport)
{
    // From inside its own callback an export cannot be closed: that would join the calling thread.
    if (const auto found = Find(hExport); !found || found->OnWorkerThread()) return GPSEXPORT_ERROR;
    std::shared_ptr<ExportJob> job = g_jobs.Remove(hExport);
    if (!job) return GPSEXPORT_ERROR;  // closed by another thread meanwhile
    // Joined here: a callback that still holds the job lets go before its thread ends, so the
    // job is never destroyed on its own thread.
    job->Stop();
    job.reset();  // closes the recording, unless another call still holds it
    return GPSEXPORT_OK;
}

}  // extern "C"
