// The list loader: after a shown list is built, a worker makes what is slow to make for it (thumbnail
// pictures, channel rows) from its own copy of the list. Results are keyed by group and tagged with
// the list generation; the window writes them into its playlist. The worker posts, in this order and
// each with the generation in wParam: the file-panel refresh, the picker fill, list loaded. It never
// touches a window, and a stopped loader posts nothing (posts happen under the stopper's lock).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SearchTypes.h"
#include "ThreadBase.h"

// What the jobs made, by group.
struct ListLoadResult {
    unsigned nGeneration = 0;
    std::map<GroupKey, std::string> mapThumbnail;             // narrow picture path
    std::map<GroupKey, std::vector<uint8_t>> mapChannelRows;  // one byte per channel row cell
};

// One kind of work on the list; later views add theirs. Run checks stop() between groups and returns
// early when it is set.
class IListLoadJob {
public:
    virtual ~IListLoadJob() = default;
    virtual void Run(const std::vector<_tagRecGroupEx>& list, ListLoadResult& out,
                     const std::function<bool()>& stop) = 0;
};

struct ListLoadMessages {
    UINT nRefresh = 0;  // the file panel repaints
    UINT nPickerFill = 0;
    UINT nLoaded = 0;
};

class CListLoader {
public:
    CListLoader();
    ~CListLoader();
    CListLoader(const CListLoader&) = delete;
    CListLoader& operator=(const CListLoader&) = delete;

    // The page job runs first (thumbnails of the current page), the rows job second.
    void SetJobs(std::shared_ptr<IListLoadJob> pageJob, std::shared_ptr<IListLoadJob> rowsJob);
    // Stops a running load, then loads this list (a copy) for generation nGeneration.
    BOOL Start(HWND hNotify, const ListLoadMessages& messages, unsigned nGeneration, std::vector<_tagRecGroupEx> list);
    // Flag and join.
    void Stop();
    BOOL IsRunning() const;
    // The results of that generation, once; null for any other (an older one is freed).
    std::unique_ptr<ListLoadResult> TakeResult(unsigned nGeneration);

private:
    static DWORD WINAPI ThreadProc(void* pParam);
    void Body();
    // Posts under the stop lock; FALSE when stopped or the window is gone.
    BOOL Post(UINT nMessage);

    CThreadBase m_thread;
    std::atomic<bool> m_bStop{false};
    std::mutex m_postLock;
    CResultSlot<ListLoadResult> m_slot;
    std::shared_ptr<IListLoadJob> m_pPageJob;
    std::shared_ptr<IListLoadJob> m_pRowsJob;
    std::vector<_tagRecGroupEx> m_list;
    HWND m_hNotify = nullptr;
    ListLoadMessages m_messages;
    unsigned m_nGeneration = 0;
};
