/*
 * Wraps one file handle opened through a plug-in's AVFILE_ exports and turns the plug-in's raw
 * frame headers into checked Frame copies. Open takes the handle under the plug-in's SearchLock,
 * then reads the file, terminal and wave information once. Read returns frames in order. An info
 * frame that arrives alongside a frame is held and handed out by the next Read, so it follows its
 * frame. Seeks and key-frame steps drop that held info. Close gives back the handle, and the
 * destructor calls it.
 */
#include <pluginhost/ChannelSource.h>

#include <cstring>

namespace pluginhost {

ChannelSource::~ChannelSource() { Close(); }

bool ChannelSource::Open(Plugin* plugin, const char* path, int channel)
{
    // Any earlier handle is given back first, so a failed Open leaves the source closed and not
    // pointing at the old file.
    Close();
    if (!plugin || !path || !path[0]) return false;
    AVFILE_HANDLE hFile = nullptr;
    {
        // Opening goes through the plug-in's searcher.
        std::lock_guard<std::recursive_mutex> guard(plugin->SearchLock());
        // A nonzero result or a null handle both count as failure. m_plugin is not set yet, so
        // nothing needs closing here.
        if (plugin->Api().FEOpenFile(path, channel, 0, 0, 0, &hFile) != 0 || !hFile) return false;
    }
    m_plugin = plugin;
    m_hFile = hFile;
    m_path = path;
    const auto& api = plugin->Api();
    std::memset(&m_info, 0, sizeof(m_info));
    std::memset(&m_terminal, 0, sizeof(m_terminal));
    std::memset(&m_wave, 0, sizeof(m_wave));
    // m_plugin and m_hFile are already set at this point, so Close here gives the new handle back.
    if (api.FEGetFileInfo(hFile, &m_info) != 0) {
        Close();
        return false;
    }
    // The terminal info result is ignored. The codec type changes only when the wave format is
    // read.
    api.FEGetTerminalInfo(hFile, &m_terminal);
    int frameSize = 0, codec = -1, param = 0;
    if (api.FEGetWaveFormat(hFile, &m_wave, &frameSize, &codec, &param) == 0) m_nCodecType = codec;
    // A damaged header must not give a negative or reversed timeline.
    if (m_info.nDuration < 0) m_info.nDuration = 0;
    // For example, a start of 100 and an end of 50 become start 100 and end 100, an empty
    // timeline.
    if (m_info.llEndTime < m_info.llStartTime) m_info.llEndTime = m_info.llStartTime;
    return true;
}

void ChannelSource::Close()
{
    // Both the handle and the plug-in must be set. Afterwards every reading and seeking call
    // returns false until the next Open.
    if (m_hFile && m_plugin) m_plugin->Api().FECloseFile(m_hFile);
    m_hFile = nullptr;
    m_plugin = nullptr;
    m_bHasPendingInfo = false;
}

bool ChannelSource::Take(const _tagFrameHeader& header, Frame& out) const
{
    // Only types from REC_FRAME_KEY_VIDEO to REC_FRAME_INFO pass. The length must be
    // 0..kMaxFrameBytes, and a null data pointer is allowed only with length 0.
    if (header.nType < REC_FRAME_KEY_VIDEO || header.nType > REC_FRAME_INFO) return false;
    if (header.nLength < 0 || header.nLength > kMaxFrameBytes) return false;
    if (header.nLength > 0 && !header.pData) return false;
    out.llTime = header.llTime;
    out.nType = header.nType;
    out.data.assign(header.pData, header.pData + header.nLength);
    return true;
}

void ChannelSource::TakeInfo(const _tagFrameHeader& info)
{
    // An info frame is held only when it has data of at least 4 bytes and passes Take. Otherwise
    // any earlier held info is dropped.
    m_bHasPendingInfo = info.nType == REC_FRAME_INFO && info.pData && info.nLength >= 4 && Take(info, m_pendingInfo);
}

bool ChannelSource::Read(Frame& out)
{
    if (!m_hFile) return false;
    // A held info frame goes out before the plug-in is asked for more.
    if (m_bHasPendingInfo) {
        m_bHasPendingInfo = false;
        out = std::move(m_pendingInfo);
        return true;
    }
    // Damaged frames are stepped over; a run of them ends the file rather than spinning forever.
    for (int attempts = 0; attempts < 64; ++attempts) {
        _tagFrameHeader frame{};
        _tagFrameHeader info{};
        frame.nType = -1;
        info.nType = -1;
        // A nonzero result ends reading. Both types are preset to -1, so a header the plug-in
        // leaves unfilled fails Take.
        if (m_plugin->Api().FEReadFrame(m_hFile, &frame, &info) != 0) return false;
        // A rejected frame is skipped. After 64 rejected frames in a row, Read returns false as at
        // the end of the file.
        if (!Take(frame, out)) continue;
        TakeInfo(info);
        return true;
    }
    return false;
}

bool ChannelSource::SeekTime(int64_t t)
{
    // Held info belongs to the position before the seek, so it is discarded even when the seek
    // then fails.
    m_bHasPendingInfo = false;
    if (!m_hFile) return false;
    return m_plugin->Api().FESeekIFrame(m_hFile, t) == 0;
}

bool ChannelSource::SeekBegin()
{
    m_bHasPendingInfo = false;
    if (!m_hFile) return false;
    return m_plugin->Api().FESeekBegin(m_hFile) == 0;
}

// The plug-ins name the steps from the reader's side: "backward" hands out the later key frame,
// "forward" the earlier one.
bool ChannelSource::NextKeyFrame(Frame& out) { return StepKeyFrame(m_plugin->Api().FEBackwardIFrame, out); }

bool ChannelSource::PreviousKeyFrame(Frame& out) { return StepKeyFrame(m_plugin->Api().FEForwardIFrame, out); }

bool ChannelSource::StepKeyFrame(int (*step)(AVFILE_HANDLE, _tagFrameHeader*, _tagFrameHeader*), Frame& out)
{
    m_bHasPendingInfo = false;
    if (!m_hFile) return false;
    _tagFrameHeader frame{}, info{};
    frame.nType = -1;
    info.nType = -1;
    if (step(m_hFile, &frame, &info) != 0) return false;
    // A step that lands on a frame that is not video returns false, although the plug-in has
    // already moved.
    return Take(frame, out) && out.IsVideo();
}

bool ChannelSource::CheckWaterMark(const Frame& frame) const
{
    // The frame must hold 4..kMaxFrameBytes bytes, so the size fits the int passed on. A result of
    // 0 from the plug-in means the mark matches.
    if (!m_plugin || frame.data.size() < 4 || frame.data.size() > static_cast<size_t>(kMaxFrameBytes)) return false;
    return m_plugin->Api().CheckWaterMark(frame.data.data(), static_cast<int>(frame.data.size())) == 0;
}

}  // namespace pluginhost
