/*
 * Events and threads are kernel objects kept in one process-wide handle table and found again by
 * their handle numbers. Both derive from Waitable, a flag guarded by a mutex and a condition
 * variable: SetEvent and ResetEvent set or clear it, a thread raises it when its start routine
 * returns, and WaitForSingleObject blocks on it. CreateThread hands a heap start block to a
 * detached pthread, which then owns it. Thread ids come from one counter shared with
 * GetCurrentThreadId, and critical sections are recursive pthread mutexes.
 */
#include "win/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "handles.h"
#include "win/HandleTable.h"
#include "win/error.h"

namespace winbase {
namespace {

// Handles are table numbers, never object addresses: a closed handle cannot name an object made
// later at the same address. The tag keeps them clear of INVALID_HANDLE_VALUE (all bits set), so
// it finds nothing like any other number the table never gave out.
constexpr unsigned kKernelTag = 0x7;
HandleTable<HANDLE, KernelObject>& Registry()
{
    // Allocated once and never destroyed, so handle calls made while other statics are torn down
    // still find a live table.
    static auto* r = new HandleTable<HANDLE, KernelObject>(kKernelTag);  // lives until exit
    return *r;
}

// A waitable state: the event's signal, or a thread's end.
class Waitable : public KernelObject {
public:
    using KernelObject::KernelObject;
    // Guards signalled and, for threads, the exit code.
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
    // With manual reset a signal stays until it is reset; otherwise each successful wait consumes
    // it.
    bool manualReset = true;

    // true when it became (or was) signalled within the time.
    bool Wait(DWORD ms)
    {
        std::unique_lock<std::mutex> lock(m);
        auto ready = [this] { return signalled; };
        if (ms == INFINITE) {
            cv.wait(lock, ready);
        } else if (!cv.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
            return false;
        }
        // Cleared while the lock is still held, so one signal of an auto-reset event lets only one
        // waiter through.
        if (!manualReset) signalled = false;
        return true;
    }
};

class Event : public Waitable {
public:
    Event() : Waitable(Kind::Event) {}
};

class Thread : public Waitable {
public:
    Thread() : Waitable(Kind::Thread) {}
    DWORD exitCode = STILL_ACTIVE;
};

// Starts at 1 so that 0 in t_threadId means the thread has no id yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

struct StartBlock {
    // Keeps the thread's state alive even after its handle is closed.
    std::shared_ptr<Thread> state;
    LPTHREAD_START_ROUTINE fn;
    LPVOID param;
    DWORD id;
};

void* ThreadMain(void* arg)
{
    // The new thread owns the start block and frees it when it returns.
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(arg));
    t_threadId = start->id;
    DWORD code = start->fn(start->param);
    {
        // The code and the signal change together under the lock, so a waiter that wakes reads the
        // final code.
        std::lock_guard<std::mutex> lock(start->state->m);
        start->state->exitCode = code;
        start->state->signalled = true;
    }
    start->state->cv.notify_all();
    return nullptr;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> obj) { return Registry().Add(std::move(obj)); }

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) { return Registry().Find(h); }

bool UnregisterHandle(HANDLE h)
{
    return Registry().Remove(h) != nullptr;  // the object goes here, outside the table's lock
}

}  // namespace winbase

using winbase::KernelObject;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    if (lpName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto e = std::make_shared<winbase::Event>();
    e->manualReset = bManualReset != FALSE;
    e->signalled = bInitialState != FALSE;
    return winbase::RegisterHandle(e);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attrs, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    if (lpName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return CreateEventW(attrs, bManualReset, bInitialState, nullptr);
}

static BOOL SetEventState(HANDLE h, bool on)
{
    auto e = winbase::LookupAs<winbase::Event>(h, KernelObject::Kind::Event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(e->m);
        e->signalled = on;
    }
    // Notifies after the lock is released; an auto-reset event wakes only one waiter, since only
    // one can take the signal, and a reset wakes nobody.
    if (on) {
        if (e->manualReset)
            e->cv.notify_all();
        else
            e->cv.notify_one();
    }
    return TRUE;
}

BOOL SetEvent(HANDLE hEvent) { return SetEventState(hEvent, true); }
BOOL ResetEvent(HANDLE hEvent) { return SetEventState(hEvent, false); }

DWORD WaitForSingleObject(HANDLE h, DWORD ms)
{
    std::shared_ptr<KernelObject> o = winbase::LookupHandle(h);
    // Only events and threads can be waited on; both derive from Waitable, which the cast below
    // relies on.
    if (!o || (o->kind != KernelObject::Kind::Event && o->kind != KernelObject::Kind::Thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    auto w = std::static_pointer_cast<winbase::Waitable>(o);
    return w->Wait(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE h)
{
    if (!winbase::UnregisterHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE fn, LPVOID param,
                    DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    // A suspended start is not supported; a missing routine is a parameter error.
    if (!fn || (dwCreationFlags & CREATE_SUSPENDED)) {
        SetLastError(fn ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<winbase::Thread>();
    // A thread's end stays signalled, so every wait after it returns at once.
    state->manualReset = true;
    DWORD id = winbase::g_nextThreadId.fetch_add(1);
    auto* start = new winbase::StartBlock{state, fn, param, id};
    // Written before the thread starts, so the new thread may read it through the caller's object.
    if (lpThreadId) *lpThreadId = id;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A requested stack below 65536 bytes is raised to that size; zero keeps the pthread default.
    if (dwStackSize > 0) pthread_attr_setstacksize(&attr, dwStackSize < 65536 ? 65536 : dwStackSize);
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, winbase::ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // The thread never started, so the start block is freed here and no handle is registered.
        delete start;
        if (lpThreadId) *lpThreadId = 0;
        SetLastError(ErrorFromErrno(rc));
        return nullptr;
    }
    // Registered after the thread starts; if the routine has already returned, the handle is
    // simply signalled from the outset.
    return winbase::RegisterHandle(state);
}

HANDLE CreateThread(LPTHREAD_START_ROUTINE fn, LPVOID param, LPDWORD lpThreadId)
{
    return CreateThread(nullptr, 0, fn, param, 0, lpThreadId);
}

DWORD GetCurrentThreadId()
{
    // Threads not made by CreateThread take an id from the same counter on their first call.
    if (winbase::t_threadId == 0) winbase::t_threadId = winbase::g_nextThreadId.fetch_add(1);
    return winbase::t_threadId;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD code)
{
    auto t = winbase::LookupAs<winbase::Thread>(h, KernelObject::Kind::Thread);
    // A null code pointer is also reported as an invalid handle.
    if (!t || !code) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(t->m);
    *code = t->exitCode;
    return TRUE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so the owning thread may enter again, as a critical section allows.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }
void EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs->mutex); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs->mutex); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE; }
