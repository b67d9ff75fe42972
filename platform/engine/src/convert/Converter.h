#pragma once
// Conversion of a time span of a group (times on the group's timeline) to a video file on a
// worker thread. AVI: the one channel's H.264 copied as it is, its sound as PCM. MP4: the chosen
// channels side by side in a grid (GridCanvas), encoded with H.264, the chosen channel's sound as
// AAC (Mp4Encoder). Both read from the last key frame at or before the span start, end before the
// picture at the span's end (keeping it where the span reaches the group's end), and report
// progress the same way.

#include "../play/GroupTimeline.h"
#include "../source/ChannelSource.h"

#include <vexor/AvPlayApi.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexor {

class Converter {
public:
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    static int Open(pluginhost::Plugin* plugin, const _tagRecGroup* group, const int* channels, int count, int mp4,
                    int audio, int* widths, int* heights, std::unique_ptr<Converter>& out);

    int SetCallBack(void* user, AVPLAY_CONVERT_CALLBACK cb);
    int Start(int startMs, int endMs, const char* path, int option);
    int Stop();
    bool IsOwnThread() const;

private:
    struct Input {
        std::unique_ptr<ChannelSource> source;
        int nWidth = 0, nHeight = 0;
    };
    // How a run ended: its file in place, failed, or nothing recorded in the span (and no file).
    enum class Result { Written, Failed, Nothing };

    Converter() = default;
    void Run();
    Result RunAvi();
    Result RunMp4();
    // Whether the span keeps the picture at its end: only where it reaches the group's end.
    bool KeepsLastPicture() const;
    void Report(int state, int ms);
    void ReportProgress(int ms);
    bool Cancelled() const { return m_bCancel; }

    pluginhost::PluginHold m_hold;  // first: released after everything below is gone
    pluginhost::Plugin* m_plugin = nullptr;
    std::vector<Input> m_inputs;
    GroupTimeline m_timeline;  // spans are group times, as in playback
    bool m_bMp4 = false;
    int m_nAudio = 0;
    int m_nStartMs = 0, m_nEndMs = 0, m_nOption = 0;
    bool m_bNoReplace = false;  // VEXOR_CONVERT_NO_REPLACE
    int m_nLastReport = -1;     // span time of the last progress report; conversion thread only
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_bCancel{false};
    std::recursive_mutex m_cbLock;
    bool m_bCallbacksOn = true;
    void* m_pUser = nullptr;
    AVPLAY_CONVERT_CALLBACK m_pfn = nullptr;
};

}  // namespace vexor
