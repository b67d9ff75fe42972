#pragma once
// The one timeline of a recording group. Its channels may have started at different moments and
// may have different lengths: group time 0 is the earliest channel's start, the group ends with
// the latest channel's end. Each channel sits on it at the offset of its wall-clock start, and its
// own file times map to group times and back through that offset. Playback and conversion take
// their times on this timeline, so both must build it from the same files (OfGroup).

#include <RecRecords.h>
#include <cstdint>
#include <vector>

namespace pluginhost {
class Plugin;
}

namespace vexor {

class GroupTimeline {
public:
    struct Span {
        int64_t llFileStart = 0;  // first frame on the file's own timeline (microseconds)
        int64_t llFileEnd = 0;    // last frame on that timeline
        int64_t llOffset = 0;     // group time of llFileStart
        bool bKnown = false;      // false: the file did not open; it has no place on the timeline
    };

    GroupTimeline() = default;
    // One entry per channel file in group order; a null entry is a file that did not open.
    explicit GroupTimeline(const std::vector<const _tagRecFileInfo*>& infos);
    // Every file of the group record, each opened briefly for its information unless `known`
    // already holds it (an entry per file, null where unknown).
    static GroupTimeline OfGroup(pluginhost::Plugin* plugin, const _tagRecGroup& group,
                                 const std::vector<const _tagRecFileInfo*>& known = {});

    int Count() const { return static_cast<int>(m_spans.size()); }
    const Span& At(int channel) const { return m_spans[static_cast<size_t>(channel)]; }
    // Microseconds from the earliest start to the latest end.
    int64_t Length() const { return m_llLength; }
    // Wall-clock start of the group (the earliest channel's start).
    const SYSTEMTIME& Start() const { return m_stStart; }

    // A channel's file time at a group time, and back.
    int64_t FileTime(int channel, int64_t groupTime) const;
    int64_t GroupTime(int channel, int64_t fileTime) const;
    // Group times at which the channel has a picture: from its start to its last frame, which
    // stays shown for one frame time.
    int64_t ChannelBegin(int channel) const;
    int64_t ChannelEnd(int channel) const;
    bool Covers(int channel, int64_t groupTime) const;

    // The channel whose information frames stand for the group: the lowest channel whose file
    // covers the whole timeline, else the one covering most of it (the lowest of equals).
    int Reference() const { return m_nReference; }

    // Slack of "covers the whole timeline": starts are only known to the millisecond and recorders
    // end their channels a frame or two apart.
    static constexpr int64_t kCoverSlackUs = 500000;

private:
    std::vector<Span> m_spans;
    std::vector<int64_t> m_frameUs;  // one frame time per channel
    int64_t m_llLength = 0;
    SYSTEMTIME m_stStart{};
    int m_nReference = 0;
};

}  // namespace vexor
