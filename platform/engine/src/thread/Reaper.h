#pragma once
// The engine's own threads and the one thread that joins what cannot be joined where it stands.
//
// A handle closed or stopped from inside its own callback cannot join its threads there: one of
// them is the caller. It is handed to the reaper instead, which destroys it (joining its threads)
// once the callback has returned. AVPLAY_UnInitialize shuts the reaper down, so every thread the
// engine started is joined before the plug-ins are released.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexor {

// Marks the calling thread as one of the engine's (a channel or a conversion thread) while alive;
// user callbacks run on such threads.
class EngineThreadScope {
public:
    EngineThreadScope();
    ~EngineThreadScope();
    EngineThreadScope(const EngineThreadScope&) = delete;
    EngineThreadScope& operator=(const EngineThreadScope&) = delete;
};

// True on a thread of the engine (inside a callback, for the program).
bool OnEngineThread();

class Reaper {
public:
    // The one reaper of the process.
    static Reaper& Shared();

    // Runs job on the reaper thread, after every job handed before it; starts the thread when
    // none runs.
    void Hand(std::function<void()> job);
    // Waits until every job handed so far has run, then ends the reaper thread and joins it. Does
    // nothing on an engine thread or in a job: a job may be joining the caller.
    void Shutdown();

    ~Reaper();

private:
    Reaper() = default;
    void Loop();

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_bStopping = false;  // a Shutdown is joining the thread: it ends once out of jobs
    std::thread m_thread;
    std::mutex m_shutdownLock;  // one Shutdown at a time
};

}  // namespace vexor
