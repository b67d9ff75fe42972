/*
 * Tests the event, thread, critical-section and interlocked calls for the answers Windows gives.
 * Each test makes and closes its own handles and shares nothing with the others. Waits on other
 * threads use long timeouts only to bound a hang, while the short waits check that nothing is
 * signalled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win/error.h"
#include "win/sync.h"
#include "win/time.h"

TEST(Sync, EventsManualAndAutoReset)
{
    // A manual-reset event starting unset. The next line makes an auto-reset event that starts
    // set.
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoEv = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(autoEv, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);  // initially set
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);   // and reset by the wait

    // The 20 ms sleep makes it likely the main thread is already blocked in its wait when the
    // event is set.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(autoEv);
    });
    EXPECT_EQ(WaitForSingleObject(autoEv, 10000), WAIT_OBJECT_0);
    setter.join();

    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(autoEv));
    // A second close fails and sets ERROR_INVALID_HANDLE. A wait on that handle then reports
    // WAIT_FAILED.
    EXPECT_FALSE(CloseHandle(manual));  // already closed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(nullptr));
    // Named events are refused outright.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"named"), nullptr);
}

TEST(Sync, AClosedHandleNeverReachesALaterObject)
{
    // A new event is often made where a closed one lived; its handle must still differ, so a
    // stale handle neither signals nor closes it.
    for (int i = 0; i < 50; ++i) {
        HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(CloseHandle(closed));
        HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, closed);
        EXPECT_NE(fresh, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(SetEvent(closed));
        EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
        EXPECT_FALSE(CloseHandle(closed));
        EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT) << "the stale handle signalled the new event";
        ASSERT_TRUE(CloseHandle(fresh));
    }
}

namespace {
// `go` holds the thread inside ThreadBody. `idSeen` is written by the thread, and `idGiven` by
// CreateThread.
struct Probe {
    HANDLE go;
    DWORD idSeen = 0;
    DWORD idGiven = 0;
};
DWORD ThreadBody(void* p)
{
    auto* probe = static_cast<Probe*>(p);
    probe->idSeen = GetCurrentThreadId();
    // Blocking here keeps the thread alive, so the STILL_ACTIVE and timeout checks see a running
    // thread.
    WaitForSingleObject(probe->go, INFINITE);
    return 42;
}
}  // namespace

TEST(Sync, ThreadsReportIdAndExitCode)
{
    Probe probe;
    probe.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(ThreadBody, &probe, &probe.idGiven);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(probe.idGiven, 0u);
    EXPECT_NE(probe.idGiven, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 10), WAIT_TIMEOUT);
    SetEvent(probe.go);
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // an ended thread stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    // This is read only after the wait saw the thread end, so the thread's write to idSeen has
    // finished.
    EXPECT_EQ(probe.idSeen, probe.idGiven);
    EXPECT_TRUE(CloseHandle(t));
    CloseHandle(probe.go);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    // The six-argument form with a null start routine returns no handle.
    EXPECT_EQ(CreateThread(nullptr, 0, ThreadBody, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
}

TEST(Sync, CriticalSectionIsRecursiveAndExcludes)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner now holds the section twice, so two leaves are needed before another thread can
    // enter.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner may enter again
    std::atomic<int> other{-1};
    std::thread t([&] { other = TryEnterCriticalSection(&cs); });
    t.join();
    EXPECT_EQ(other.load(), FALSE);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread t2([&] {
        other = TryEnterCriticalSection(&cs);
        if (other) LeaveCriticalSection(&cs);
    });
    t2.join();
    EXPECT_EQ(other.load(), TRUE);
    DeleteCriticalSection(&cs);

    // One thread adds 10000 and the other subtracts 10000; only atomic updates guarantee a net
    // result of 0.
    volatile LONG n = 0;
    std::thread a([&] {
        for (int i = 0; i < 10000; ++i)
            InterlockedIncrement(&n);
    });
    std::thread b([&] {
        for (int i = 0; i < 10000; ++i)
            InterlockedDecrement(&n);
    });
    a.join();
    b.join();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(InterlockedExchange(&n, 5), 0);
    // The comparand 4 does not match the current 5, so n is unchanged and the old value 5 is
    // returned.
    EXPECT_EQ(InterlockedCompareExchange(&n, 9, 4), 5);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&n, 9, 5), 5);
    EXPECT_EQ(n, 9);
}
