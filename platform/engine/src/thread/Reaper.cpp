#include "Reaper.h"

#include <utility>

namespace vexor {

namespace {

thread_local int t_nEngineThread = 0;
thread_local bool t_bReaper = false;

}  // namespace

EngineThreadScope::EngineThreadScope() { ++t_nEngineThread; }

EngineThreadScope::~EngineThreadScope() { --t_nEngineThread; }

bool OnEngineThread() { return t_nEngineThread > 0 || t_bReaper; }

Reaper& Reaper::Shared()
{
    // Destroyed at exit, which joins its thread after the last jobs.
    static Reaper reaper;
    return reaper;
}

Reaper::~Reaper() { Shutdown(); }

void Reaper::Hand(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs.push_back(std::move(job));
        // While a shutdown joins the thread, that thread still runs what comes in before it ends;
        // what comes later starts a new thread when the shutdown is over.
        if (!m_thread.joinable() && !m_bStopping) m_thread = std::thread([this] { Loop(); });
    }
    m_cv.notify_all();
}

void Reaper::Shutdown()
{
    if (OnEngineThread()) return;  // a job may be joining this very thread
    std::lock_guard<std::mutex> one(m_shutdownLock);
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStopping = true;
        thread = std::move(m_thread);
    }
    m_cv.notify_all();
    if (thread.joinable()) thread.join();  // the loop runs every job it has before it ends
    std::lock_guard<std::mutex> guard(m_lock);
    m_bStopping = false;
    if (!m_jobs.empty()) m_thread = std::thread([this] { Loop(); });  // handed while the old thread was ending
}

void Reaper::Loop()
{
    t_bReaper = true;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_cv.wait(lock, [this] { return m_bStopping || !m_jobs.empty(); });
        if (m_jobs.empty()) break;  // told to quit and nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job holds goes away here, on this thread
        lock.lock();
    }
}

}  // namespace vexor
