#pragma once
// One channel file read through its plug-in: the frame reader of the engine and of the export
// library. Frames are copied out of the plug-in's buffer, so a frame stays valid after the next
// read. Every length the plug-in reports is checked.

#include <pluginhost/PluginHost.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pluginhost {

struct Frame {
    int64_t llTime = 0;  // microseconds on the file's timeline
    int nType = -1;      // REC_FRAME_*
    std::vector<uint8_t> data;
    bool IsVideo() const { return nType == REC_FRAME_KEY_VIDEO || nType == REC_FRAME_VIDEO; }
    bool IsKey() const { return nType == REC_FRAME_KEY_VIDEO; }
};

class ChannelSource {
public:
    // Largest frame accepted from a plug-in; anything larger is treated as damaged data.
    static constexpr int kMaxFrameBytes = 16 * 1024 * 1024;

    ChannelSource() = default;
    ~ChannelSource();
    ChannelSource(const ChannelSource&) = delete;
    ChannelSource& operator=(const ChannelSource&) = delete;

    bool Open(Plugin* plugin, const char* path, int channel);
    void Close();
    bool IsOpen() const { return m_hFile != nullptr; }

    const _tagRecFileInfo& FileInfo() const { return m_info; }
    const _tagTerminalInfo& TerminalInfo() const { return m_terminal; }
    const _tagWaveFormat& WaveFormat() const { return m_wave; }
    int CodecType() const { return m_nCodecType; }
    const std::string& Path() const { return m_path; }
    Plugin* PluginOf() const { return m_plugin; }

    // Next frame in file order. An information frame that the reader hands out beside a video
    // frame is queued and returned by the following call. False at the end or on damaged data.
    bool Read(Frame& out);
    // An information frame handed out beside the last video frame waits for the next Read.
    bool HasPendingInfo() const { return m_bHasPendingInfo; }
    // Positions at the key frame for the file time t.
    bool SeekTime(int64_t t);
    bool SeekBegin();
    // Next key frame later in the file / the key frame before the last one delivered.
    bool NextKeyFrame(Frame& out);
    bool PreviousKeyFrame(Frame& out);
    // Whether the frame carries the recorder's mark (0 from the plug-in).
    bool CheckWaterMark(const Frame& frame) const;

private:
    bool Take(const _tagFrameHeader& header, Frame& out) const;
    bool StepKeyFrame(int (*step)(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*), Frame& out);
    void TakeInfo(const _tagFrameHeader& info);

    Plugin* m_plugin = nullptr;
    AVFILE_HANDLE m_hFile = nullptr;
    std::string m_path;
    _tagRecFileInfo m_info{};
    _tagTerminalInfo m_terminal{};
    _tagWaveFormat m_wave{};
    int m_nCodecType = -1;
    bool m_bHasPendingInfo = false;
    Frame m_pendingInfo;
};

}  // namespace pluginhost
