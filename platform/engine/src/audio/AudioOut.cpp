/*
 * Plays blocks of interleaved 16-bit samples through a PulseAudio playback stream on a worker
 * thread. Push copies each block into a queue and wakes Run, which takes the blocks in order,
 * scales them by the volume and writes them. Start restarts the thread with an empty queue. Stop
 * ends the thread and leaves any queued blocks unplayed.
 */
#include "AudioOut.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>

namespace vexor {

AudioOut::~AudioOut() { Stop(); }

void AudioOut::Start(const PcmFormat& format)
{
    Stop();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = false;
        m_queue.clear();
        m_nQueued = 0;
        // The queue holds at most one second of samples, so 8000 Hz mono allows 8000 samples and
        // 48000 Hz stereo allows 96000.
        m_nLimit = static_cast<size_t>(format.nRate * format.nChannels);
    }
    m_thread = std::thread(&AudioOut::Run, this, format);
}

void AudioOut::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_bDevice = false;
}

void AudioOut::SetVolume(int volume) { m_nVolume = std::clamp(volume, 0, 100); }

void AudioOut::Push(const std::vector<int16_t>& samples)
{
    if (samples.empty()) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A block that would go past the limit is dropped whole rather than cut.
        if (m_bQuit || m_nQueued + samples.size() > m_nLimit) return;
        m_queue.push_back(samples);
        m_nQueued += samples.size();
    }
    m_cv.notify_one();
}

void AudioOut::Drop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.clear();
    m_nQueued = 0;
}

void AudioOut::Run(PcmFormat format)
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(format.nRate);
    spec.channels = static_cast<uint8_t>(format.nChannels);
    int error = 0;
    pa_simple* device =
        pa_simple_new(nullptr, "Korvane", PA_STREAM_PLAYBACK, nullptr, "playback", &spec, nullptr, nullptr, &error);
    m_bDevice = device != nullptr;
    for (;;) {
        std::vector<int16_t> block;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Quit is checked before the queue, so Stop does not wait for queued blocks to play.
            m_cv.wait(lock, [this] { return m_bQuit || !m_queue.empty(); });
            if (m_bQuit) break;
            block = std::move(m_queue.front());
            m_queue.pop_front();
            m_nQueued -= block.size();
        }
        int volume = m_nVolume;
        // The product is taken in int before narrowing, so a sample of -32768 at volume 50 becomes
        // -16384 without overflow.
        if (volume != 100) {
            for (auto& s : block)
                s = static_cast<int16_t>(s * volume / 100);
        }
        // After a failed write the device is closed, and later blocks are only taken off the
        // queue, not played.
        if (device && pa_simple_write(device, block.data(), block.size() * sizeof(int16_t), &error) < 0) {
            pa_simple_free(device);
            device = nullptr;
            m_bDevice = false;
        }
        if (device) m_nPlayed += block.size();
    }
    if (device) pa_simple_free(device);
}

}  // namespace vexor
