#pragma once
// Sound output of one playing channel through the system's PulseAudio server. Samples are queued
// by the player and written by a thread of its own, so a slow or missing device never stalls
// decoding; without a server the output stays silent.

#include "AudioPayload.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vexor {

class AudioOut {
public:
    AudioOut() = default;
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    void Start(const PcmFormat& format);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // 0..100 (values outside are clamped).
    void SetVolume(int volume);
    // Queues samples; drops them when more than about a second is waiting.
    void Push(const std::vector<int16_t>& samples);
    // Forgets what is queued (after a seek or pause).
    void Drop();
    // Samples handed to the device so far (0 without a device).
    uint64_t SamplesPlayed() const { return m_nPlayed; }
    bool HasDevice() const { return m_bDevice; }

private:
    void Run(PcmFormat format);

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::vector<int16_t>> m_queue;
    size_t m_nQueued = 0;
    size_t m_nLimit = 16000;
    bool m_bQuit = false;
    std::atomic<int> m_nVolume{100};
    std::atomic<uint64_t> m_nPlayed{0};
    std::atomic<bool> m_bDevice{false};
};

}  // namespace vexor
