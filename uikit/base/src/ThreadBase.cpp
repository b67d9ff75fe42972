#include "ThreadBase.h"

CThreadBase::CThreadBase()
    : m_hThread(nullptr), m_dwThreadID(0), m_hStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_pfnThread(nullptr), m_pParam(nullptr)
{
}

CThreadBase::~CThreadBase()
{
    // A thread cannot be killed safely here, so it is asked to end and waited for; otherwise it
    // would go on using this object after it is gone.
    if (m_hThread) Stop(INFINITE);
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
    m_hStopEvent = nullptr;
}

BOOL CThreadBase::Start(LPTHREAD_START_ROUTINE pfnThread, void* pParam)
{
    if (m_hThread) return FALSE;
    m_pfnThread = pfnThread;
    m_pParam = pParam;
    ResetEvent(m_hStopEvent);
    // The id is stored before the thread runs, so the body may tag its messages with it at once.
    HANDLE h = CreateThread(nullptr, 0, &CThreadBase::ThreadEntry, this, 0, &m_dwThreadID);
    if (!h) {
        m_dwThreadID = 0;
        m_pfnThread = nullptr;
        m_pParam = nullptr;
        return FALSE;
    }
    m_hThread = h;
    return TRUE;
}

BOOL CThreadBase::Stop(DWORD dwWaitMs)
{
    if (!m_hThread) return FALSE;
    if (m_dwThreadID == GetCurrentThreadId()) return FALSE;  // a thread cannot wait for its own end
    SetEvent(m_hStopEvent);
    if (WaitForSingleObject(m_hThread, dwWaitMs) != WAIT_OBJECT_0) return FALSE;  // still running: keep it
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadID = 0;
    m_pfnThread = nullptr;
    m_pParam = nullptr;
    return TRUE;
}

DWORD CThreadBase::Run() { return 0; }

DWORD WINAPI CThreadBase::ThreadEntry(void* pThis)
{
    CThreadBase* self = static_cast<CThreadBase*>(pThis);
    if (self->m_pfnThread) return self->m_pfnThread(self->m_pParam);
    return self->Run();
}

CMutexLock::CMutexLock() { InitializeCriticalSection(&m_cs); }
CMutexLock::~CMutexLock() { DeleteCriticalSection(&m_cs); }
void CMutexLock::Lock() { EnterCriticalSection(&m_cs); }
void CMutexLock::Unlock() { LeaveCriticalSection(&m_cs); }

CAutoLock::CAutoLock(CMutexLock* pLock) : m_pLock(pLock)
{
    if (m_pLock) m_pLock->Lock();
}

CAutoLock::~CAutoLock()
{
    if (m_pLock) m_pLock->Unlock();
    m_pLock = nullptr;
}
