// The folder search on a worker thread. The worker fills a private SearchResult through the engine's
// callbacks (no lock: nobody else sees it), then hands it over in a one-slot mailbox and posts the
// finish message with the search's generation in wParam. It never touches a window.
//
// Stopping is a flag and a join: the flag is checked before every engine call and in the callbacks
// (later records are ignored), and the worker posts only while holding the lock the stopper takes to
// set it, so nothing is posted once Stop has returned.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "SearchTypes.h"
#include "ThreadBase.h"
#include "win/types.h"

class CSearchWorker {
public:
    // The engine calls of a search, in order; the step hook runs before each of them, and with
    // StepRecord for every record a callback receives (inside the engine call).
    enum Step { StepRecognise, StepDays, StepGroups, StepEvents, StepFirstDayGroups, StepFirstDayEvents, StepRecord };
    using StepHook = std::function<void(Step step, const SearchRequest& request)>;

    CSearchWorker();
    ~CSearchWorker();
    CSearchWorker(const CSearchWorker&) = delete;
    CSearchWorker& operator=(const CSearchWorker&) = delete;

    // Stops a running search, then starts this one. When it ends unstopped, the result goes into the
    // mailbox and nMessage (wParam = request.nGeneration) is posted to hNotify. FALSE when the thread
    // could not start.
    BOOL Start(HWND hNotify, UINT nMessage, const SearchRequest& request);
    // Sets the flag and joins; returns after at most the engine call that is running.
    void Stop();
    // Only the flag (the worker's own test hooks use it).
    void RequestStop();
    BOOL IsStopRequested() const { return m_bStop.load(); }
    BOOL IsRunning() const;

    // The result of that generation; an older one in the slot is freed. Null when none.
    std::unique_ptr<SearchResult> TakeResult(unsigned nGeneration);
    // Frees whatever waits in the slot.
    void DropResult();

    // Called on the worker thread before each engine call; for tests (a folder that vanishes, a stop
    // in the middle).
    void SetStepHook(StepHook hook);

    // The search itself on the calling thread, without posting; what the thread runs.
    static void Search(const SearchRequest& request, SearchResult& result, const std::atomic<bool>& stop,
                       const StepHook& hook);

private:
    static DWORD WINAPI ThreadProc(void* pParam);
    void Body();

    CThreadBase m_thread;
    std::atomic<bool> m_bStop{false};
    std::mutex m_postLock;  // held to set the flag and to post
    CResultSlot<SearchResult> m_slot;
    SearchRequest m_request;  // written before the thread starts, read by it only
    HWND m_hNotify = nullptr;
    UINT m_nMessage = 0;
    StepHook m_hook;
};
