// One worker thread with a stop event, and the lock classes.
#pragma once

#include "win/sync.h"
#include "win/types.h"

// A worker thread. The body polls m_hStopEvent (WaitForSingleObject(m_hStopEvent, 0)) between units
// of work and returns when it is signalled. Threads cannot be ended from outside: Stop waits for the
// body to return. An owner that overrides Run must call Stop in its own destructor.
class CThreadBase {
public:
    CThreadBase();
    // Stops a running thread (unlimited wait) before the stop event is closed.
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // FALSE while m_hThread is set (started and not yet stopped, even if the body has returned).
    // pfnThread NULL runs Run().
    BOOL Start(LPTHREAD_START_ROUTINE pfnThread = nullptr, void* pParam = nullptr);
    // FALSE when no thread. Sets the stop event and waits up to dwWaitMs for the body to return; when
    // the wait runs out the thread keeps running, the handle is kept and the result is FALSE (call
    // Stop again). Otherwise the handle is closed, the members cleared, TRUE.
    BOOL Stop(DWORD dwWaitMs = INFINITE);
    virtual DWORD Run();

    HANDLE m_hThread;
    DWORD m_dwThreadID;
    HANDLE m_hStopEvent;
    LPTHREAD_START_ROUTINE m_pfnThread;
    void* m_pParam;

protected:
    static DWORD WINAPI ThreadEntry(void* pThis);
};

class CMutexLock {
public:
    CMutexLock();
    virtual ~CMutexLock();
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;
    void Lock();
    void Unlock();

private:
    CRITICAL_SECTION m_cs;
};

// Holds a CMutexLock for the length of a block; NULL holds nothing.
class CAutoLock {
public:
    explicit CAutoLock(CMutexLock* pLock);
    virtual ~CAutoLock();
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CMutexLock* m_pLock;
};
