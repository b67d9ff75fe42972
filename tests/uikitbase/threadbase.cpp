#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ThreadBase.h"
#include "win/time.h"

namespace {

// A body that works in small units and ends when asked, as the program's bodies do.
struct Worker {
    CThreadBase* thread = nullptr;
    std::atomic<int> units{0};
    std::atomic<bool> ended{false};
    std::atomic<DWORD> idSeen{0};
};

DWORD PollingBody(void* p)
{
    auto* w = static_cast<Worker*>(p);
    w->idSeen = w->thread->m_dwThreadID;
    while (WaitForSingleObject(w->thread->m_hStopEvent, 0) != WAIT_OBJECT_0) {
        ++w->units;
        Sleep(1);
    }
    w->ended = true;
    return 7;
}

DWORD QuickBody(void* p)
{
    static_cast<Worker*>(p)->ended = true;
    return 3;
}

// Ignores the stop event until released.
struct Stubborn {
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
};
DWORD StubbornBody(void* p)
{
    auto* s = static_cast<Stubborn*>(p);
    while (!s->release)
        Sleep(1);
    s->ended = true;
    return 1;
}

bool WaitUntil(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 10000 && !flag; ++i)
        Sleep(1);  // generous: up to ~10 s
    return flag;
}

}  // namespace

TEST(ThreadBase, StartAndStopRules)
{
    CThreadBase t;
    EXPECT_EQ(t.m_hThread, nullptr);
    EXPECT_EQ(t.m_dwThreadID, 0u);
    EXPECT_NE(t.m_hStopEvent, nullptr);
    EXPECT_FALSE(t.Stop(INFINITE));  // no thread

    Worker w;
    w.thread = &t;
    ASSERT_TRUE(t.Start(PollingBody, &w));
    EXPECT_NE(t.m_hThread, nullptr);
    EXPECT_NE(t.m_dwThreadID, 0u);
    HANDLE running = t.m_hThread;
    EXPECT_FALSE(t.Start(QuickBody, &w));  // already running: left alone
    EXPECT_EQ(t.m_hThread, running);
    EXPECT_EQ(t.m_pParam, &w);

    ASSERT_TRUE(t.Stop(INFINITE));
    EXPECT_TRUE(w.ended);
    EXPECT_EQ(t.m_hThread, nullptr);
    EXPECT_EQ(t.m_dwThreadID, 0u);
    EXPECT_EQ(t.m_pfnThread, nullptr);
    EXPECT_EQ(t.m_pParam, nullptr);
    EXPECT_NE(w.idSeen.load(), 0u);  // the id is there when the body starts
}

TEST(ThreadBase, FinishedThreadKeepsHandleUntilStop)
{
    CThreadBase t;
    Worker w;
    ASSERT_TRUE(t.Start(QuickBody, &w));
    ASSERT_TRUE(WaitUntil(w.ended));
    EXPECT_EQ(WaitForSingleObject(t.m_hThread, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(t.Start(QuickBody, &w));  // handle kept: still "started"
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t.m_hThread, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(t.Stop(INFINITE));  // returns at once
    w.ended = false;
    EXPECT_TRUE(t.Start(QuickBody, &w));  // and a new start is possible
    EXPECT_TRUE(WaitUntil(w.ended));
    EXPECT_TRUE(t.Stop(INFINITE));
}

TEST(ThreadBase, TimedStopThatRunsOutKeepsTheThread)
{
    CThreadBase t;
    Stubborn s;
    ASSERT_TRUE(t.Start(StubbornBody, &s));
    HANDLE h = t.m_hThread;
    // No forced end: the wait runs out, FALSE, the handle and the id stay.
    EXPECT_FALSE(t.Stop(30));
    EXPECT_EQ(t.m_hThread, h);
    EXPECT_NE(t.m_dwThreadID, 0u);
    EXPECT_FALSE(s.ended);
    EXPECT_EQ(WaitForSingleObject(t.m_hStopEvent, 0), WAIT_OBJECT_0);  // the request stands
    s.release = true;
    EXPECT_TRUE(t.Stop(INFINITE));
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(t.m_hThread, nullptr);
}

TEST(ThreadBase, DestructorStopsARunningThread)
{
    Worker w;
    {
        CThreadBase t;
        w.thread = &t;
        ASSERT_TRUE(t.Start(PollingBody, &w));
        while (w.units == 0)
            Sleep(1);
    }
    EXPECT_TRUE(w.ended);  // the body had returned before the object was gone
}

TEST(ThreadBase, RunIsTheDefaultBodyAndStartResetsTheStopEvent)
{
    CThreadBase t;
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(WaitForSingleObject(t.m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeThread(t.m_hThread, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(t.Stop(INFINITE));
    EXPECT_EQ(WaitForSingleObject(t.m_hStopEvent, 0), WAIT_OBJECT_0);  // set by Stop
    Worker w;
    w.thread = &t;
    ASSERT_TRUE(t.Start(PollingBody, &w));
    EXPECT_EQ(WaitForSingleObject(t.m_hStopEvent, 0), WAIT_TIMEOUT);  // reset by Start
    while (w.units == 0)
        Sleep(1);
    EXPECT_TRUE(t.Stop(INFINITE));
}

TEST(Locks, AutoLockHoldsForTheBlock)
{
    CMutexLock lock;
    std::atomic<int> stage{0};
    std::atomic<bool> otherIn{false};
    std::thread other;
    {
        CAutoLock hold(&lock);
        {
            CAutoLock again(&lock);
        }  // recursive: the owner may take it again
        other = std::thread([&] {
            stage = 1;
            CAutoLock inner(&lock);
            otherIn = true;
        });
        while (stage == 0)
            Sleep(1);
        Sleep(30);
        EXPECT_FALSE(otherIn);  // still held by this block
    }
    other.join();
    EXPECT_TRUE(otherIn);

    CAutoLock none(nullptr);  // holds nothing, releases nothing
    lock.Lock();
    lock.Unlock();
}
