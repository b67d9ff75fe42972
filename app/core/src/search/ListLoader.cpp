// The list loader's worker.
#include "ListLoader.h"

#include "win/ui/Wnd.h"

CListLoader::CListLoader() = default;

// Stop runs before any member is destroyed, so a worker that is still in Body never reads a freed
// member.
CListLoader::~CListLoader() { Stop(); }

void CListLoader::SetJobs(std::shared_ptr<IListLoadJob> pageJob, std::shared_ptr<IListLoadJob> rowsJob)
{
    // Stop comes first and waits with no time limit, so a running Body never sees either job
    // pointer change under it.
    Stop();
    m_pPageJob = std::move(pageJob);
    m_pRowsJob = std::move(rowsJob);
}

BOOL CListLoader::IsRunning() const { return m_thread.m_hThread != nullptr; }

void CListLoader::Stop()
{
    {
        // The flag is set under the same lock that Post holds. A Post already inside finishes
        // first, and every later Post sees the stop and posts nothing.
        std::lock_guard<std::mutex> guard(m_postLock);
        m_bStop.store(true);
    }
    m_thread.Stop(INFINITE);
}

BOOL CListLoader::Start(HWND hNotify, const ListLoadMessages& messages, unsigned nGeneration,
                        std::vector<_tagRecGroupEx> list)
{
    Stop();
    m_slot.Drop();
    m_bStop.store(false);
    m_hNotify = hNotify;
    m_messages = messages;
    m_nGeneration = nGeneration;
    m_list = std::move(list);
    // The thread gets this raw pointer, so the object must outlive it; the destructor's Stop
    // provides that.
    return m_thread.Start(&CListLoader::ThreadProc, this);
}

DWORD WINAPI CListLoader::ThreadProc(void* pParam)
{
    static_cast<CListLoader*>(pParam)->Body();
    return 0;
}

BOOL CListLoader::Post(UINT nMessage)
{
    std::lock_guard<std::mutex> guard(m_postLock);
    if (m_bStop.load()) return FALSE;
    // wParam carries the generation, so the receiver can pass it back to TakeResult and match this
    // run's result.
    return ::PostMessage(m_hNotify, nMessage, static_cast<WPARAM>(m_nGeneration), 0);
}

void CListLoader::Body()
{
    auto result = std::make_unique<ListLoadResult>();
    result->nGeneration = m_nGeneration;
    const std::function<bool()> stop = [this] { return m_bStop.load(); };

    if (m_pPageJob) m_pPageJob->Run(m_list, *result, stop);
    // A stop between or after the jobs leaves the result unposted, and it is freed when Body
    // returns.
    if (stop()) return;
    if (m_pRowsJob) m_pRowsJob->Run(m_list, *result, stop);
    if (stop()) return;
    // The result goes into the slot before any message is posted, so it can already be taken when
    // the first message arrives.
    m_slot.Put(std::move(result));
    // The messages go out in the order refresh, picker fill, loaded. The first failed or stopped
    // Post ends the sequence.
    if (!Post(m_messages.nRefresh)) return;
    if (!Post(m_messages.nPickerFill)) return;
    Post(m_messages.nLoaded);
}

std::unique_ptr<ListLoadResult> CListLoader::TakeResult(unsigned nGeneration) { return m_slot.Take(nGeneration); }
