#pragma once
// The one clock of a playback handle: a position on the group's timeline in microseconds that
// runs at a signed rate (negative while key frames are shown backwards). Not locked: the player
// guards it with its own lock.

#include <chrono>
#include <cstdint>

namespace vexor {

class PlayClock {
public:
    using Steady = std::chrono::steady_clock;

    int64_t Now() const
    {
        if (!m_bRunning) return m_llBase;
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - m_wall).count();
        return m_llBase + static_cast<int64_t>(static_cast<double>(elapsed) * m_dRate);
    }
    void Set(int64_t position)
    {
        m_llBase = position;
        m_wall = Steady::now();
    }
    void Run(bool running)
    {
        if (running == m_bRunning) return;
        Set(Now());
        m_bRunning = running;
    }
    void SetRate(double rate)
    {
        Set(Now());
        m_dRate = rate;
    }
    double Rate() const { return m_dRate; }
    bool Running() const { return m_bRunning; }

private:
    int64_t m_llBase = 0;
    Steady::time_point m_wall = Steady::now();
    double m_dRate = 1.0;
    bool m_bRunning = false;
};

}  // namespace vexor
