#pragma once
// Waiting for what another thread does, without polling: whoever changes the state a test waits
// for calls Notify() after the change; Wait() sleeps until the condition holds or the (generous)
// deadline passes. The state itself may be atomics written before Notify().

#include <chrono>
#include <condition_variable>
#include <mutex>

class Waiter {
public:
    // Taking the lock between the change and the wake-up means a waiter that has just found the
    // condition false is already asleep when the wake-up comes.
    void Notify()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
        }
        m_cv.notify_all();
    }

    template <typename Pred> bool Wait(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_cv.wait_for(guard, timeout, pred);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
};
